/*
 * Defines the editor's frame and client window classes and the behaviour of three dialogs: create
 * actor, message box and naming actor. A frame finds its client class through a class default, so
 * RegisterEditWindowClasses has to touch the clients first. The dialogs share one pattern: Created
 * builds the controls, Refresh fills them at creation and again at each showing, and Notify acts
 * on a button click; the message box uses SetMessage in place of Refresh. Real work goes through
 * the edit root, which checks the actor name, spawns the actor and owns the message box that the
 * create-actor dialog opens over itself.
 */
#include "KEditWindows.h"

#include "EditDialogControls.h"
#include "KConfig.h"
#include "KEditCommands.h"
#include "KEditUIRoot.h"

// Each frame's class default names its client, so that a class file can
// pair it otherwise.
#define K_EDIT_FRAME_IMPL(Frame, Client) \
    namespace { \
    constexpr KBuiltInDefault k##Frame##Defaults[] = { { "clientClass", #Client } }; \
    } \
    K_IMPLEMENT_CLASS_WITH_DEFAULTS(Frame, "D3D9RDev", nullptr, k##Frame##Defaults) \
    K_IMPLEMENT_CLASS(Client, "D3D9RDev", nullptr)

// Each use defines a frame and its client together. The first one makes the array
// kKEditMenuFrameDefaults with clientClass set to "KEditMenuDialogClient". The default is a plain
// string, so a misspelt client is not caught here; the root compares the client's real class when
// it creates the frame. The last two pairs, colour and play-anim, have no row in the root's
// placement table and so are not created by it.
K_EDIT_FRAME_IMPL(KEditMenuFrame, KEditMenuDialogClient)
K_EDIT_FRAME_IMPL(KEditTerrainFrame, KEditTerrainDialogClient)
K_EDIT_FRAME_IMPL(KEditMapFrameWindow, KEditMapDialogClientWindow)
K_EDIT_FRAME_IMPL(KEditShiftFrameWindow, KEditShiftDialogClientWindow)
K_EDIT_FRAME_IMPL(TextureListFrameWindow, TextureListDialogClient)
K_EDIT_FRAME_IMPL(KEditSkin_ListFrame, KEditSkin_ListDialogClient)
K_EDIT_FRAME_IMPL(KEditP_PropsFrame, KEditP_PropsDialogClient)
K_EDIT_FRAME_IMPL(KEditS_PropsFrame, KEditS_PropsDialogClient)
K_EDIT_FRAME_IMPL(KEditF_PropsFrame, KEditF_PropsDialogClient)
K_EDIT_FRAME_IMPL(KEditA_PropsFrame, KEditA_PropsDialogClient)
K_EDIT_FRAME_IMPL(KEditT_ImportFrame, KEditT_ImportDialogClient)
K_EDIT_FRAME_IMPL(KEditSystemListFrame, KEditSystemListDialogClient)
K_EDIT_FRAME_IMPL(KEditActorFrame, KEditActorDialogClient)
K_EDIT_FRAME_IMPL(KEditMessageBoxFrame, KEditMessageBoxDialogClient)
K_EDIT_FRAME_IMPL(KEditModelFrame, KEditModelDialogClient)
K_EDIT_FRAME_IMPL(KEditImpTextureFrame, KEditImpTextureDialogClient)
K_EDIT_FRAME_IMPL(KEditSetTerPropsFrame, KEditSetTerPropsDialogClient)
K_EDIT_FRAME_IMPL(KEditDayTimeInfoFrame, KEditDayTimeDialogClient)
K_EDIT_FRAME_IMPL(KEditDecFrame, KEditDecDialogClient)
K_EDIT_FRAME_IMPL(KEditSetModelPropsFrame, KEditSetModelPropsDilogClient)
K_EDIT_FRAME_IMPL(KEditCreatePkgFrame, KEditCreatePkgDialogClient)
K_EDIT_FRAME_IMPL(KEditImpModelFrame, KEditImpModelDialogClient)
K_EDIT_FRAME_IMPL(KEditTerSculptFrame, KEditTerSculptDialogClient)
K_EDIT_FRAME_IMPL(KEditPropertyListFrame, KEditPropertyListDialogClient)
K_EDIT_FRAME_IMPL(KEditActorListFrame, KEditActorListDialogClient)
K_EDIT_FRAME_IMPL(KEditNamingActorFrame, KEditNamingActorDialogClient)
K_EDIT_FRAME_IMPL(KEditColorFrame, KEditColorDialogClient)
K_EDIT_FRAME_IMPL(KEditPlayAnimFrame, KEditPlayAnimDialogClient)
#undef K_EDIT_FRAME_IMPL

K_IMPLEMENT_CLASS(KWindowOpenToolBar, "D3D9RDev", nullptr)

namespace {

// The frame of a dialog client: its parent.
KWindow* FrameOf(KWindow& client)
{
    // The client is created as the direct child of its frame, so one step up is enough. Callers
    // test for null, as a client without a parent has no frame to hide or hold.
    return client.parentWindow;
}

} // namespace

// Null when there is no current root or when it is of another class, so callers test the result
// before using it.
KEditUIRoot* FindEditRoot()
{
    return Cast<KEditUIRoot>(CurrentRoot);
}


// ---------------------------------------------------------------------------
// Create-actor dialog

void KEditActorDialogClient::Created()
{
    // The base class comes first, then the controls, and Refresh last, because it writes into the
    // controls made here.
    KWindowDialogClientWindow::Created();
    nameLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 5, 115, 20 });
    nameEdit = MakeDialogControl<KWindowEditBox>(*this, { 5, 30, 100, 20 });
    classLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 55, 115, 20 });
    classCombo = MakeDialogControl<KWindowComboControl>(*this, { 5, 80, 150, 20 });
    createButton = MakeDialogControl<KWindowAutoButton>(*this, { 50, 105, 50, 20 });
    // Looked up once and kept; Notify does nothing while it is null.
    root = FindEditRoot();
    Refresh();
}

// The counterpart of Created: a control added there has to be listed here too.
void KEditActorDialogClient::Destroyed()
{
    DestroyChildWindows(nameLabel, nameEdit, classLabel, classCombo, createButton);
}

// Showing the dialog again starts it afresh: the typed name is gone and the class is back at
// KActor.
void KEditActorDialogClient::WindowShown()
{
    KWindowDialogClientWindow::WindowShown();
    Refresh();
}

// Each control is tested by itself, so that one that could not be made does not keep the others
// from being filled.
void KEditActorDialogClient::Refresh()
{
    if (nameLabel)
        nameLabel->text = "\xc7\xeb\xca\xe4\xc8\xeb" "Actor\xc3\xfb\xb3\xc6: ";
    if (classLabel)
        classLabel->text = "\xc7\xeb\xd1\xa1\xd4\xf1" "Actor\xc0\xe0\xd0\xcd";
    if (createButton)
        createButton->text = "\xb4\xb4  \xbd\xa8";
    if (nameEdit)
        nameEdit->SetText({});
    if (classCombo) {
        // Refresh runs at creation and at each showing, so without the Clear the five class names
        // would pile up in the list.
        classCombo->Clear();
        for (const char* className : { "KActor", "KAntiPortal", "KPawn", "KFogVolume", "KProjector" })
            if (classCombo->list)
                classCombo->list->AddItem(className, className);
        // Matches the first item, so a user who types just a name gets a KActor.
        SetChildEditText(classCombo, "KActor");
    }
}

// Checks come in order of cost: the words first, then the search through the level package, and
// only then the spawn. Each refusal sets the message before the box is opened.
void KEditActorDialogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    if (control != createButton || event != CN_Clicked || !root || !nameEdit)
        return;
    const KString name = nameEdit->GetText();
    // The class is read from the combo's edit text and not from its list, which is why it goes
    // through the same word test as the name.
    const KString className = GetChildEditText(classCombo);
    // Both windows are needed for a modal message. If either is missing the text is still set and
    // the spawn is still refused, but nothing opens.
    KWindow* frame = FrameOf(*this);
    KWindow* box = root->Frame(EF_MessageBox);
    // A name with blanks or control characters would split the spawn
    // command's words, so it is refused like an empty one.
    if (!IsCommandWord(name) || !IsCommandWord(className)) {
        root->ShowMessage("\xb4\xed\xce\xf3\xa3\xba" "Actor\xc3\xfb\xb3\xc6\xce\xaa\xbf\xd5");
        if (frame && box)
            frame->ShowModal(box);
        return;
    }
    // The same setting that SaveWorld reads, so the name is checked against the package that a
    // save will write.
    KString level;
    GetConfigString("Zenthor", "Level", level);
    // Actors are addressed by full name in the later set and destroy commands, so a second actor
    // of the same name could not be told apart.
    if (root->ActorExists(level, name)) {
        root->ShowMessage(KString("\xb4\xed\xce\xf3\xa3\xba") + name.Text() + "\xd2\xd1\xbe\xad\xb4\xe6\xd4\xda\xa3\xa1");
        if (frame && box)
            frame->ShowModal(box);
        return;
    }
    // The dialog is not hidden here and its fields keep their text, so pressing the button again
    // with the same name runs into the check above once the actor exists.
    root->SpawnActor(name, className, level);
}

// ---------------------------------------------------------------------------
// Message box

void KEditMessageBoxDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    messageLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 25, 200, 20 });
    okButton = MakeDialogControl<KWindowAutoButton>(*this, { 235, 50, 50, 20 });
    root = FindEditRoot();
    // An empty message still has work to do: SetMessage also gives the button its caption and the
    // label its short width.
    SetMessage({});
}

void KEditMessageBoxDialogClient::Destroyed()
{
    DestroyChildWindows(messageLabel, okButton);
}

// Changes the contents only; opening the box is left to the caller. The button caption is set
// again with each message.
void KEditMessageBoxDialogClient::SetMessage(const KString& message)
{
    if (okButton)
        okButton->text = "\xc8\xb7\xb6\xa8";
    if (messageLabel) {
        messageLabel->text = message;
        // A long text (a failed save's file and reason) takes the box's
        // width rather than being cut at the label's.
        constexpr int32_t kLabelWidth = 200;
        // The label starts at x 5, so 490 takes it to 495 and leaves the same margin of 5 on the
        // right.
        constexpr int32_t kBoxLabelWidth = 490; // the box is 500 wide
        constexpr int32_t kLabelChars = 30;
        // Set for short texts as well, so that the label shrinks back after a long one. A message
        // of 30 characters keeps the width of 200, one of 31 gets 490.
        messageLabel->region.width = message.Length() > kLabelChars ? kBoxLabelWidth : kLabelWidth;
    }
}

void KEditMessageBoxDialogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    // Hiding the box ends its modal hold on the frame below.
    if (control == okButton && event == CN_Clicked && FrameOf(*this))
        FrameOf(*this)->HideWindow();
}

// ---------------------------------------------------------------------------
// Naming-actor test dialog

void KEditNamingActorDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    actorLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 10, 100, 20 });
    actorCombo = MakeDialogControl<KWindowComboControl>(*this, { 5, 35, 200, 20 });
    edit1 = MakeDialogControl<KWindowEditBox>(*this, { 5, 60, 100, 20 });
    okButton = MakeDialogControl<KWindowAutoButton>(*this, { 120, 60, 100, 20 });
    edit2 = MakeDialogControl<KWindowEditBox>(*this, { 5, 85, 100, 20 });
    progressBar = Cast<KWindowProgressBar>(CreateWindow(&KWindowProgressBar::StaticClass(), { 5, 110, 100, 20 }, nullptr));
    textArea = MakeDialogControl<KWindowTextAreaControl>(*this, { 5, 135, 115, 200 });
    itemList = MakeDialogControl<KWindowListBox>(*this, { 250, 10, 200, 100 });
    // The ten rows, "Combo Item 00" to "Combo Item 09", are added here and not in Refresh, so a
    // row removed with the button stays gone when the dialog is shown again.
    if (itemList)
        for (int32_t i = 0; i < 10; ++i) {
            // Kept in a string of its own because AddItem takes the text twice.
            const KString item = FormatScratch("Combo Item %02d", i);
            itemList->AddItem(item, item);
        }
    root = FindEditRoot();
    Refresh();
}

void KEditNamingActorDialogClient::Destroyed()
{
    DestroyChildWindows(actorLabel, actorCombo, edit1, okButton, edit2, progressBar, textArea);
}

void KEditNamingActorDialogClient::WindowShown()
{
    KWindowDialogClientWindow::WindowShown();
    Refresh();
}

// Fills the combo again at each showing, so that it follows objects added or removed in the
// meantime. The rows of itemList are left alone.
void KEditNamingActorDialogClient::Refresh()
{
    if (actorLabel)
        actorLabel->text = "Existed Actor";
    FillObjectList(actorCombo, "world", 2);
    if (okButton)
        okButton->text = "OK";
    if (edit2) {
        edit2->SetText("\xbb\xee\xd6\xc3\xcb\xf6");
        edit2->isEditing = false;
    }
}

// The OK button removes the selected row from itemList; it does not close the dialog or touch an
// actor.
void KEditNamingActorDialogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    if (control != okButton || event != CN_Clicked || !itemList)
        return;
    // The row is found by its text, which works because the texts made in Created differ. Both
    // tests below are needed: the text must be in the list and a row must really be selected.
    const int32_t index = itemList->FindItem(itemList->GetSelectedText());
    if (index >= 0 && itemList->selected)
        itemList->RemoveItem(index);
}

// The classes are fetched for the effect of the StaticClass call and the results are dropped. A
// new window class needs an entry here, and a new pair needs two, with the client in the upper
// group: KEditMenuDialogClient, for instance, comes before KEditMenuFrame, whose default holds its
// name.
void RegisterEditWindowClasses()
{
    // Clients before the frames whose defaults name them.
    for (KClass& (*cls)() : { KEditMenuDialogClient::StaticClass, KEditTerrainDialogClient::StaticClass,
                              KEditMapDialogClientWindow::StaticClass, KEditShiftDialogClientWindow::StaticClass,
                              TextureListDialogClient::StaticClass, KEditSkin_ListDialogClient::StaticClass,
                              KEditP_PropsDialogClient::StaticClass, KEditS_PropsDialogClient::StaticClass,
                              KEditF_PropsDialogClient::StaticClass, KEditA_PropsDialogClient::StaticClass,
                              KEditT_ImportDialogClient::StaticClass, KEditSystemListDialogClient::StaticClass,
                              KEditActorDialogClient::StaticClass, KEditMessageBoxDialogClient::StaticClass,
                              KEditModelDialogClient::StaticClass, KEditImpTextureDialogClient::StaticClass,
                              KEditSetTerPropsDialogClient::StaticClass, KEditDayTimeDialogClient::StaticClass,
                              KEditDecDialogClient::StaticClass, KEditSetModelPropsDilogClient::StaticClass,
                              KEditCreatePkgDialogClient::StaticClass, KEditImpModelDialogClient::StaticClass,
                              KEditTerSculptDialogClient::StaticClass, KEditPropertyListDialogClient::StaticClass,
                              KEditActorListDialogClient::StaticClass, KEditNamingActorDialogClient::StaticClass,
                              KEditColorDialogClient::StaticClass, KEditPlayAnimDialogClient::StaticClass,
                              KUIToolBar::StaticClass,
                              // Frames.
                              KEditMenuFrame::StaticClass, KEditTerrainFrame::StaticClass,
                              KEditMapFrameWindow::StaticClass, KEditShiftFrameWindow::StaticClass,
                              TextureListFrameWindow::StaticClass, KEditSkin_ListFrame::StaticClass,
                              KEditP_PropsFrame::StaticClass, KEditS_PropsFrame::StaticClass,
                              KEditF_PropsFrame::StaticClass, KEditA_PropsFrame::StaticClass,
                              KEditT_ImportFrame::StaticClass, KEditSystemListFrame::StaticClass,
                              KEditActorFrame::StaticClass, KEditMessageBoxFrame::StaticClass,
                              KEditModelFrame::StaticClass, KEditImpTextureFrame::StaticClass,
                              KEditSetTerPropsFrame::StaticClass, KEditDayTimeInfoFrame::StaticClass,
                              KEditDecFrame::StaticClass, KEditSetModelPropsFrame::StaticClass,
                              KEditCreatePkgFrame::StaticClass, KEditImpModelFrame::StaticClass,
                              KEditTerSculptFrame::StaticClass, KEditPropertyListFrame::StaticClass,
                              KEditActorListFrame::StaticClass, KEditNamingActorFrame::StaticClass,
                              KEditColorFrame::StaticClass, KEditPlayAnimFrame::StaticClass,
                              KWindowOpenToolBar::StaticClass,
                              // Other windows.
                              Texture::StaticClass, ColorTexture::StaticClass, PictureListBox::StaticClass,
                              KEditMenuBar::StaticClass, KEditUIRoot::StaticClass })
        (void)cls();
}
