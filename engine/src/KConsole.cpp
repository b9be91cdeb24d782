#include "KConsole.h"

namespace {

void DeclareConsole(KStruct& type)
{
    KMemberList<KConsole>(type)
        .Add(&KConsole::font, "font", FS_Names)
        .Add(&KConsole::normalClr, "normalClr")
        .Add(&KConsole::warnClr, "warnClr")
        .Add(&KConsole::chanClr, "chanClr")
        .Add(&KConsole::inputClr, "inputClr");
}

} // namespace

K_IMPLEMENT_CLASS(KInteraction, "Zenthor", nullptr)
K_IMPLEMENT_CLASS(KConsole, "Zenthor", DeclareConsole)

void KConsole::AddLine(EConsoleLineKind kind, const char* text)
{
    lines.Push(KConsoleLine { kind, KString(text ? text : "") });
}
