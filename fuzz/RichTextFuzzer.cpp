// Rich-text markup, as chat from other players brings it: read into a narrow
// frame with indenting and into a single-row one, written back whole and in
// the editable form, and the markup read again. No fonts are loaded, so the
// wrap widths come out tiny and every element is split or dropped.

#include "FrameClasses.h"
#include "FuzzSupport.h"
#include "ScriptHost.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing();
    RegisterUiClasses();
    FinishClassRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string markup = InputText(data, size);
    OpenScriptState();
    for (const bool singleRow : { false, true }) {
        KGUITTextFrame frame;
        frame.width = 40;
        frame.fontHeight = 12;
        frame.indent = !singleRow;
        frame.Init();
        frame.singleRow = singleRow;
        frame.AppendText(markup.c_str(), kOpaqueWhite, kOpaqueWhite);
        const KString written = frame.GetXml(false, 0, frame.GetTextLength(), true);
        (void)frame.GetXml(true, 0, 1 << 20, false);
        frame.AppendText(written.Text(), kOpaqueWhite, kOpaqueWhite);
        frame.Release();
    }
    CloseScriptState();
    ForgetFuzzState();
    return 0;
}
