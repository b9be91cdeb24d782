// System: text helpers for 8-bit double-byte text (every position and
// length counts bytes), the clipboard and the copied name, the input method,
// sound, the display mode and render settings, the interface scale, fonts,
// properties by name, files, web pages and time. None of these tests the
// client state; only System.copy spends the request budget.
#include "SystemScriptApi.h"

#include "ClientGameEvents.h"
#include "KAudioDevice.h"
#include "KClient.h"
#include "KConfig.h"
#include "KEngine.h"
#include "KFileHelpers.h"
#include "KFont.h"
#include "KGUIFrame.h"
#include "KObjectManager.h"
#include "KPlatform.h"
#include "KProperty.h"
#include "KRenderDevice.h"
#include "KSound.h"
#include "KTexture.h"
#include "PlatClock.h"
#include "PlayServices.h"
#include "ScriptHost.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

#include <ctime>

using namespace script_rows;

namespace {

// The engine or its client may be absent, so callers must test the result for null before using
// it.
KClient* TheClient()
{
    return TheEngine ? TheEngine->client : nullptr;
}

/// \name Text

int StrLen(ScriptCall& c)
{
    return c.ret(c.s(1).Length());
}

int SubStr(ScriptCall& c)
{
    return c.ret(c.s(1).Mid(c.i(2), c.i(3)));
}

int GetFullSubStr(ScriptCall& c)
{
    // FullSubString reports through this flag whether it shortened the part; the script receives
    // it as a second result after the text.
    bool shortened = false;
    const KString part = FullSubString(c.s(1), c.i(2), c.i(3), shortened);
    return c.ret(part, shortened);
}

int FindStrId(ScriptCall& c)
{
    const KString text = c.s(1);
    const KString part = c.s(2);
    // The order of these two tests settles the case where both are empty: an empty text answers -1
    // whatever is sought, so ("", "") gives -1, while ("abc", "") gives 0.
    if (text.Length() == 0)
        return c.ret(int32_t(-1));
    if (part.Length() == 0)
        return c.ret(int32_t(0));
    return c.ret(text.Find(part.Text()));
}

// Kept for older scripts: does nothing.
int FindStrById(ScriptCall&)
{
    return 0;
}

// Inserts nothing: it hands back the text as escaped by EscapeForScriptString.
int InsertStr(ScriptCall& c)
{
    return c.ret(EscapeForScriptString(c.s(1)));
}

bool IsSingleAscii(const KString& text)
{
    // The cast matters where char is signed: a byte such as 0xB0 would then be negative and pass
    // as less than 0x80. A double-byte character has length 2 and fails the first test.
    return text.Length() == 1 && uint8_t(text[0]) < 0x80;
}

int IsAscii(ScriptCall& c)
{
    return c.ret(IsSingleAscii(c.s(1)));
}

// The "C" locale's isprint: blank to tilde.
int IsPrintChar(ScriptCall& c)
{
    const KString text = c.s(1);
    const bool printable = IsSingleAscii(text) && text[0] >= 0x20 && text[0] <= 0x7E;
    // The answer is inverted: true means the text is not one printable character. "A" gives false,
    // while a tab, an empty text and "AB" give true.
    return c.ret(!printable);
}

// Looks at the first byte alone and accepts only a carriage return: a line feed gives false, and
// whatever follows the first byte is ignored.
int IsNewLineChar(ScriptCall& c)
{
    const KString text = c.s(1);
    return c.ret(text.Length() > 0 && text[0] == '\r');
}

// Tests that each byte is a decimal digit, without converting the text. "0" and "007" therefore
// pass, "-5" and "+5" do not, and there is no limit on length. An empty text returns no value, not
// false.
int IsPositiveInteger(ScriptCall& c)
{
    const KString text = c.s(1);
    if (text.Length() == 0)
        return 0;
    for (int32_t i = 0; i < text.Length(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return c.ret(false);
    return c.ret(true);
}

int Stricmp(ScriptCall& c)
{
    // Returns whether the texts are equal when case is ignored, not their order, so a match is
    // true and not 0.
    return c.ret(StrICompare(c.s(1).Text(), c.s(2).Text()) == 0);
}

/// \name Clipboard and input

int Copy(ScriptCall& c)
{
    if (c.need(Need::Budget))
        SetClipboardText(c.s(1).Text());
    return 0;
}

int Paste(ScriptCall& c)
{
    KString text;
    GetClipboardText(text);
    return c.ret(text);
}

// Stores the name twice, on the system clipboard and in the game's own copied name. PasteName
// reads the second, so it still types this name after something else has been put on the
// clipboard.
int CopyName(ScriptCall& c)
{
    const KString name = c.s(1);
    SetClipboardText(name.Text());
    GetCopiedName() = name;
    return 0;
}

int PasteName(ScriptCall& c)
{
    SystemScriptServices& services = CurrentSystemScriptServices();
    // Typing needs an active edit box; without one the call has no effect and the copied name is
    // kept.
    if (KGUIFrame* box = services.ActiveEditBox())
        services.TypeIntoEditBox(box, GetCopiedName());
    return 0;
}

int GetFocusEditBoxFrame(ScriptCall& c)
{
    KGUIFrame* box = CurrentSystemScriptServices().ActiveEditBox();
    if (!box)
        return 0;
    return c.ret(box);
}

int GetCursorPos(ScriptCall& c)
{
    const KClient* client = TheClient();
    if (!client)
        return 0;
    const KPoint at = client->GetCursorPos();
    return c.ret(int32_t(at.x), int32_t(at.y));
}

// Sets imeOpen along with enabling the input method. UnregIme relies on that flag to know whether
// there is anything to close, so the two must change together.
int RegIme(ScriptCall& c)
{
    if (KClient* client = TheClient()) {
        client->imeOpen = true;
        client->EnableIme();
    }
    return 0;
}

// Detaching the context also ends the composition and closes the
// candidates, with empty texts.
void CloseIme(KClient& client)
{
    client.imeOpen = false;
    client.DisableIme();
}

int UnregIme(ScriptCall& c)
{
    KClient* client = TheClient();
    // Closes only what is marked open, so a second call does nothing. ClearIme skips this test and
    // closes whatever the flag says.
    if (client && client->imeOpen)
        CloseIme(*client);
    return 0;
}

int ClearIme(ScriptCall& c)
{
    if (KClient* client = TheClient())
        CloseIme(*client);
    return 0;
}

/// \name Sound

KAudioDevice* Audio()
{
    KClient* client = TheClient();
    return client ? client->audioDevice : nullptr;
}

// Plays only if the path leads to a KSound and there is an audio device; otherwise the call ends
// without telling the script.
int PlaySound(ScriptCall& c)
{
    KSound* sound = Cast<KSound>(FindObjectByPath(c.s(1).Text()));
    KAudioDevice* audio = Audio();
    if (sound && audio)
        audio->Play2DSound(sound, false);
    return 0;
}

int GetSound3DProvidersNum(ScriptCall& c)
{
    const KAudioDevice* audio = Audio();
    if (!audio)
        return 0;
    return c.ret(audio->providers3d.Count());
}

// Indexes run from 0 to one less than GetSound3DProvidersNum. Without an audio device, or outside
// that range, no value is returned.
int GetSound3DProvider(ScriptCall& c)
{
    const KAudioDevice* audio = Audio();
    const int32_t index = c.i(1);
    if (!audio || index < 0 || index >= audio->providers3d.Count())
        return 0;
    return c.ret(audio->providers3d[index]);
}

int GetCurSound3DProvider(ScriptCall& c)
{
    const KClient* client = TheClient();
    if (!client)
        return 0;
    return c.ret(client->audSetting.currentProvider3d);
}

int SetSound3DProvider(ScriptCall& c)
{
    KClient* client = TheClient();
    const KString name = c.s(1);
    // Choosing the current provider again ends here, so the device is not initialised a second
    // time for nothing.
    if (!client || client->audSetting.currentProvider3d == name)
        return 0;
    // The name is stored before Init3DProvider runs and is kept even when there is no audio device
    // to initialise.
    client->audSetting.currentProvider3d = name;
    if (client->audioDevice)
        client->audioDevice->Init3DProvider();
    return 0;
}

/// \name Display, rendering and interface scale

int GetClientSize(ScriptCall& c)
{
    const KClient* client = TheClient();
    if (!client)
        return 0;
    return c.ret(client->GetViewWidth(), client->GetViewHeight(), client->isFullScr, client->isFullWindows);
}

// Reports the new view size, the one SetRenderInfo compares a request with, where GetClientSize
// reports the view size. Both add the same two flags, full screen first, then full window.
int GetWinClientSize(ScriptCall& c)
{
    const KClient* client = TheClient();
    if (!client)
        return 0;
    return c.ret(client->GetNewViewWidth(), client->GetNewViewHeight(), client->isFullScr, client->isFullWindows);
}

// Rebuilds the shared list that GetValidClientSize reads, so a script must call this first and
// then index from 0 to the count less one. Each call replaces the list, so earlier indexes may
// then mean other sizes.
int GetValidClientSizeNum(ScriptCall& c)
{
    KArray<ClientSize>& sizes = GetValidClientSizes();
    // Emptied before the client is tested, so without a client or render device the count is 0 and
    // no old sizes remain.
    sizes.Empty();
    const KClient* client = TheClient();
    if (client && client->renderDevice) {
        KArray<KDisplayMode> modes;
        client->renderDevice->GetDisplayModes(modes);
        for (const KDisplayMode& mode : modes)
            if (mode.width > 799 && mode.height > 599)
                sizes.Push(ClientSize { mode.width, mode.height });
    }
    return c.ret(sizes.Count());
}

int GetValidClientSize(ScriptCall& c)
{
    const KArray<ClientSize>& sizes = GetValidClientSizes();
    const int32_t index = c.i(1);
    if (index < 0 || index >= sizes.Count())
        return 0;
    return c.ret(sizes[index].width, sizes[index].height);
}

// Has the render device set itself up again for the client's settings.
void ResetRenderDevice(KClient& client)
{
    if (!client.renderDevice)
        return;
    client.renderDevice->SetMaxLoadSize(0);
    client.renderDevice->SetRes(&client);
}

// Handles two independent changes, the display mode and the texture level, and resets the render
// device once if either was acted on. Asking for the current mode and level leaves the device
// alone.
int SetRenderInfo(ScriptCall& c)
{
    KClient* client = TheClient();
    if (!client)
        return 0;
    const int32_t width = c.i(1);
    const int32_t height = c.i(2);
    const bool fullScreen = c.b(3);
    const bool highTextures = c.b(4);
    const bool fullWindow = c.b(5);

    // Taken before anything is changed: the flags are needed to undo a failed switch, and the old
    // size for the ratios sent to the scripts.
    const int32_t oldWidth = client->GetNewViewWidth();
    const int32_t oldHeight = client->GetNewViewHeight();
    const bool oldFullScreen = client->isFullScr;
    const bool oldFullWindow = client->isFullWindows;
    bool changed = false;
    const bool same = oldWidth == width && oldHeight == height && oldFullScreen == fullScreen &&
                      oldFullWindow == fullWindow;
    // While the client is full screen, a request that stays full screen never switches the mode,
    // even for another size; only its texture level can still take effect.
    if (!same && !(fullScreen && oldFullScreen)) {
        // Both flags are set before SetMode, so they already hold the requested state while it
        // runs. That is why a failure has to put the old values back.
        client->isFullWindows = fullWindow;
        client->isFullScr = fullScreen;
        const bool done = client->SetMode(width, height, fullScreen);
        if (!done) {
            client->isFullScr = oldFullScreen;
            client->isFullWindows = oldFullWindow;
        }
        // The ratios are old size over new size: going from 1024 by 768 to 1280 by 960 sends 0.8
        // and 0.8. A failed switch sends this event too, followed by CLGE_ClientChgFailed with the
        // requested values.
        c.refuse(CLGE_ClientChg, float(oldWidth) / float(width), float(oldHeight) / float(height));
        if (!done)
            c.refuse(CLGE_ClientChgFailed, width, height, fullScreen);
        // Set after a failed switch as well, so the device is then set up again with the restored
        // flags.
        changed = true;
    }
    // Level 0 stands for high textures and 1 for lower ones; GetTexLevel turns it back into true
    // for 0.
    const int32_t texLevel = highTextures ? 0 : 1;
    if (client->rendSetting.texLevel != texLevel)
        client->rendSetting.texLevel = texLevel;
    else if (!changed)
        return 0;
    // The settings must be stored by now, since SetRes is given the client itself and no separate
    // values.
    ResetRenderDevice(*client);
    return 0;
}

// Resetting the device always switches multisampling off.
int SetResetInfo(ScriptCall& c)
{
    KClient* client = TheClient();
    if (!client)
        return 0;
    RenderSetting& settings = client->rendSetting;
    const bool presentInterval = c.b(1);
    bool changed = false;
    if (settings.presentInterval != presentInterval) {
        settings.presentInterval = presentInterval;
        changed = true;
    }
    // Multisampling that is still on forces a reset even if the present interval stays the same.
    // Once it is off, only a changed interval leads to one.
    if (settings.enableMultSamples)
        settings.enableMultSamples = false;
    else if (!changed)
        return 0;
    ResetRenderDevice(*client);
    return 0;
}

int GetTexLevel(ScriptCall& c)
{
    const KClient* client = TheClient();
    if (!client)
        return 0;
    return c.ret(client->rendSetting.texLevel == 0);
}

int SetUiScale(ScriptCall& c)
{
    const float scale = c.f(1);
    // Accepts scales above 0 up to and including 1; 0, negative values, 1.5 and NaN leave the old
    // scale in place without a message.
    if (scale != UiScale && scale > 0.0f && scale <= 1.0f)
        UiScale = scale;
    return 0;
}

int GetUiScale(ScriptCall& c)
{
    return c.ret(UiScale);
}

int GetFontNum(ScriptCall& c)
{
    const KClient* client = TheClient();
    if (!client)
        return 0;
    return c.ret(client->ftFonts.Count());
}

// The font at a float index, truncated; null outside the list.
const KFTFont* FontAt(const ScriptCall& c)
{
    const KClient* client = TheClient();
    if (!client)
        return nullptr;
    // An index of 2.9 picks font 2. The range is tested after truncation, so -0.5 becomes 0 and
    // picks the first font.
    const int32_t index = TruncI32(c.f(1));
    if (index < 0 || index >= client->ftFonts.Count())
        return nullptr;
    // Points into the client's own list, so it must not be kept beyond the current call.
    return &client->ftFonts[index];
}

int GetFontInfoById(ScriptCall& c)
{
    const KFTFont* font = FontAt(c);
    if (!font)
        return 0;
    return c.ret(font->height, font->chnFace, font->engFace, font->isBorder);
}

int GetFontTextureInfo(ScriptCall& c)
{
    const KFTFont* font = FontAt(c);
    // A font may have no texture yet still answer GetFontInfoById; only its texture size is then
    // unavailable.
    if (!font || !font->texture)
        return 0;
    return c.ret(font->texture->uSize, font->texture->vSize);
}

/// \name Properties by name

// The property the path names on the object; not found for an empty path.
KResolvedProperty FindProperty(KObject* object, const KString& path)
{
    // Covers a missing object too. A result marked found therefore implies that the object exists,
    // which lets SetObjectProp use it without a test of its own.
    if (!object || path.Length() == 0)
        return {};
    return ResolvePropertyPath(object, object->GetClass(), path.Text(), false);
}

template <bool IsClient>
int SetObjectProp(ScriptCall& c)
{
    KObject* object = FindObjectByPath(IsClient ? "none.KCLIENT" : "world.KLEVEL");
    const KResolvedProperty target = FindProperty(object, c.s(1));
    const KString value = c.s(2);
    // An empty value is refused for the client but allowed for the world, where it is passed on to
    // FromText.
    if (!target.found || (IsClient && value.Length() == 0))
        return 0;
    // The write must stay between these two calls. All early returns come before the first, so a
    // begun change is always ended.
    object->BeginPropertyChange();
    target.property->FromText(value.Text(), target.address);
    object->EndPropertyChange();
    return 0;
}

// Returns the property as text, in the form its ToText writes. A path that is not found returns no
// value, which differs from a property whose text is empty.
template <bool IsClient>
int GetObjectProp(ScriptCall& c)
{
    KObject* object = FindObjectByPath(IsClient ? "none.KCLIENT" : "world.KLEVEL");
    const KResolvedProperty target = FindProperty(object, c.s(1));
    if (!target.found)
        return 0;
    KString value;
    target.property->ToText(target.address, value);
    return c.ret(value);
}

// SetObjectProp does not call SaveConfig itself, so a script that wants to keep a changed client
// property has to call this afterwards.
int SaveClientConfig(ScriptCall& c)
{
    if (KClient* client = Cast<KClient>(FindObjectByPath("none.KCLIENT")))
        client->SaveConfig();
    return 0;
}

/// \name Files and web pages: only paths inside the game folder

// Runs the text as a script chunk; a failure also raises CLGE_ScriptErr.
bool RunChunk(const KString& text)
{
    // Receives the error text but goes no further: callers learn only whether the chunk succeeded.
    KString error;
    return CompileScriptChunk(text.Text(), error, nullptr, nullptr);
}

int LoadTextFile(ScriptCall& c)
{
    const KString path = c.s(1);
    KString text;
    // The order matters: the path is tested before the file is read, and the text runs only after
    // a successful read. The script gets one false for all three failures, and never the text
    // itself.
    const bool ran = IsGameFolderPath(path.Text()) && ReadTextFile(path.Text(), text) && RunChunk(text);
    return c.ret(ran);
}

int SaveTextFile(ScriptCall& c)
{
    const KString path = c.s(1);
    if (IsGameFolderPath(path.Text()))
        SaveTextFile(path.Text(), c.s(2));
    return 0;
}

int LoadEncryptFile(ScriptCall& c)
{
    const KString path = c.s(1);
    const KString extension = c.s(2);
    // The extension also comes from the script and takes part in the final path, so the combined
    // path is tested as well as the plain one.
    if (!IsGameFolderPath(path.Text()) || !IsGameFolderPath(ScrambledPath(path.Text(), extension.Text()).Text()))
        return c.ret(false);
    bool result = true;
    KString text;
    if (!LoadScrambledFile(path.Text(), extension.Text(), text))
        result = false;
    // Only the exact extension ".ela" makes the text run as a script. For others the result tells
    // whether the file could be loaded, and the text is not handed back.
    if (extension == ".ela" && !RunChunk(text))
        result = false;
    return c.ret(result);
}

int SaveEncryptFile(ScriptCall& c)
{
    const KString path = c.s(1);
    if (!IsGameFolderPath(path.Text()))
        return c.ret(false);
    const int32_t folderEnd = path.Find("\\", true);
    // The folder is created before the save, which would otherwise have nowhere to write. For
    // "saves\a.dat" the backslash is at 5, so "saves" is created. A path without a backslash, or
    // with its only one in front, names no folder to create.
    if (folderEnd > 0)
        MakeDirectory(path.Left(folderEnd).Text());
    return c.ret(SaveScrambledFile(path.Text(), c.s(2)));
}

int OpenUrl(ScriptCall& c)
{
    const KString address = c.s(1);
    // An address that IsWebAddress rejects is dropped silently; the test must stay ahead of
    // ShellOpen, which is handed the script's text as it is.
    if (IsWebAddress(address.Text()))
        ShellOpen(address.Text(), nullptr);
    return 0;
}

/// \name Time

int GetEngineTick(ScriptCall& c)
{
    return c.ret(CurrentPlayServices().FrameTime());
}

int GetCurTime(ScriptCall& c)
{
    return c.ret(CurrentPlayServices().RunningTime());
}

int GetSystemTime(ScriptCall& c)
{
    // Narrowed to a signed 32-bit number, so a count of 3000000000 comes out as -1294967296.
    // Scripts should compare two readings by their difference.
    return c.ret(int32_t(plat::Clock().MillisecondCounter()));
}

// Returns the server time as a raw number; GetServerTime formats the same clock as text.
int GetDataTime(ScriptCall& c)
{
    return c.ret(CurrentPlayServices().ServerTime());
}

int GetServerTime(ScriptCall& c)
{
    const time_t now = CurrentPlayServices().ServerTime();
    struct tm local {};
    // Stays empty if the time cannot be converted, so the script still receives a text. Otherwise
    // it reads like "03/07 14:05": month, day, hour and minute in this machine's time zone,
    // without year or seconds.
    char text[64] = "";
    if (localtime_r(&now, &local))
        strftime(text, sizeof(text), "%m/%d %H:%M", &local);
    return c.ret(static_cast<const char*>(text));
}

int GetDate(ScriptCall& c)
{
    return c.ret(FormatScriptDate(c.i(1), c.i(2)));
}

} // namespace

ScriptModule SystemClientScriptRows()
{
    // The flag in the property rows picks the object: true for the client, false for the world.
    // findStrById keeps its row although it does nothing, since a script calling a missing Lua
    // function would stop with an error.
    static const ScriptRow rows[] = {
        { "System.strLen", Body<StrLen> },
        { "System.subStr", Body<SubStr> },
        { "System.getFullSubStr", Body<GetFullSubStr> },
        { "System.findStrID", Body<FindStrId> },
        { "System.findStrById", Body<FindStrById> },
        { "System.insertStr", Body<InsertStr> },
        { "System.isASCII", Body<IsAscii> },
        { "System.isPrintChar", Body<IsPrintChar> },
        { "System.isNewLineChar", Body<IsNewLineChar> },
        { "System.isPositiveInteger", Body<IsPositiveInteger> },
        { "System.stricmp", Body<Stricmp> },

        { "System.copy", Body<Copy> },
        { "System.paste", Body<Paste> },
        { "System.copyName", Body<CopyName> },
        { "System.pasteName", Body<PasteName> },
        { "System.getFocusEditBoxFrame", Body<GetFocusEditBoxFrame> },
        { "System.getCursorPos", Body<GetCursorPos> },
        { "System.regIME", Body<RegIme> },
        { "System.unregIME", Body<UnregIme> },
        { "System.clearIME", Body<ClearIme> },

        { "System.playSound", Body<PlaySound> },
        { "System.getSound3DProvidersNum", Body<GetSound3DProvidersNum> },
        { "System.getSound3DProvider", Body<GetSound3DProvider> },
        { "System.getCurSound3DProvider", Body<GetCurSound3DProvider> },
        { "System.setSound3DProvider", Body<SetSound3DProvider> },

        { "System.getClientSize", Body<GetClientSize> },
        { "System.getWinClientSize", Body<GetWinClientSize> },
        { "System.getValidClientSizeNum", Body<GetValidClientSizeNum> },
        { "System.getValidClientSize", Body<GetValidClientSize> },
        { "System.setRenderInfo", Body<SetRenderInfo> },
        { "System.setResetInfo", Body<SetResetInfo> },
        { "System.getTexLevel", Body<GetTexLevel> },
        { "System.setUIScale", Body<SetUiScale> },
        { "System.getUIScale", Body<GetUiScale> },
        { "System.getFontNum", Body<GetFontNum> },
        { "System.getFontInfoById", Body<GetFontInfoById> },
        { "System.getFontTextureInfo", Body<GetFontTextureInfo> },

        { "System.setClientProp", Body<SetObjectProp<true>> },
        { "System.getClientProp", Body<GetObjectProp<true>> },
        { "System.setWorldProp", Body<SetObjectProp<false>> },
        { "System.getWorldProp", Body<GetObjectProp<false>> },
        { "System.saveClientConfig", Body<SaveClientConfig> },

        { "System.loadTextFile", Body<LoadTextFile> },
        { "System.saveTextFile", Body<SaveTextFile> },
        { "System.loadEncryptFile", Body<LoadEncryptFile> },
        { "System.saveEncryptFile", Body<SaveEncryptFile> },
        { "System.openUrl", Body<OpenUrl> },

        { "System.getEngineTick", Body<GetEngineTick> },
        { "System.getCurTime", Body<GetCurTime> },
        { "System.getSystemTime", Body<GetSystemTime> },
        { "System.getDataTime", Body<GetDataTime> },
        { "System.getServerTime", Body<GetServerTime> },
        { "System.getDate", Body<GetDate> },
    };
    return rows;
}
