#pragma once
// The editor's window classes: a framed window and a dialog client for each
// dialog, the create-actor dialog, the editor message box, the naming-actor
// test dialog and the property list's loading by path. A frame only pairs
// with its client (the clientClass default); the behaviour lives in the
// client. The colour and animation clients are registered only: they are
// plain dialog clients.

#include "KEditFileBrowser.h"
#include "KEditListDialogs.h"
#include "KEditMaterialDialogs.h"
#include "KEditModelDialogs.h"
#include "KWindowControls.h"
#include "KWindowPallette.h"

#include <memory>
#include <vector>

class KEditUIRoot;

// Frames. Their class defaults name the paired client class.
#define K_EDIT_FRAME(Frame) \
    class Frame : public KWindowFramedWindow { \
        K_CLASS(Frame, KWindowFramedWindow) \
    };
K_EDIT_FRAME(KEditMenuFrame)
K_EDIT_FRAME(KEditTerrainFrame)
K_EDIT_FRAME(KEditMapFrameWindow)
K_EDIT_FRAME(KEditShiftFrameWindow)
K_EDIT_FRAME(TextureListFrameWindow)
K_EDIT_FRAME(KEditSkin_ListFrame)
K_EDIT_FRAME(KEditP_PropsFrame)
K_EDIT_FRAME(KEditS_PropsFrame)
K_EDIT_FRAME(KEditF_PropsFrame)
K_EDIT_FRAME(KEditA_PropsFrame)
K_EDIT_FRAME(KEditT_ImportFrame)
K_EDIT_FRAME(KEditSystemListFrame)
K_EDIT_FRAME(KEditActorFrame)
K_EDIT_FRAME(KEditMessageBoxFrame)
K_EDIT_FRAME(KEditModelFrame)
K_EDIT_FRAME(KEditImpTextureFrame)
K_EDIT_FRAME(KEditSetTerPropsFrame)
K_EDIT_FRAME(KEditDayTimeInfoFrame)
K_EDIT_FRAME(KEditDecFrame)
K_EDIT_FRAME(KEditSetModelPropsFrame)
K_EDIT_FRAME(KEditCreatePkgFrame)
K_EDIT_FRAME(KEditImpModelFrame)
K_EDIT_FRAME(KEditTerSculptFrame)
K_EDIT_FRAME(KEditPropertyListFrame)
K_EDIT_FRAME(KEditActorListFrame)
K_EDIT_FRAME(KEditNamingActorFrame)
K_EDIT_FRAME(KEditColorFrame)
K_EDIT_FRAME(KEditPlayAnimFrame)
#undef K_EDIT_FRAME

// Dialog clients that nothing shows.
#define K_EDIT_CLIENT(Client) \
    class Client : public KWindowDialogClientWindow { \
        K_CLASS(Client, KWindowDialogClientWindow) \
    };
K_EDIT_CLIENT(KEditColorDialogClient)
K_EDIT_CLIENT(KEditPlayAnimDialogClient)
#undef K_EDIT_CLIENT

// The vertical toolbar's frame: it names its client itself.
class KWindowOpenToolBar : public KWindowFramedWindow {
    K_CLASS(KWindowOpenToolBar, KWindowFramedWindow)
public:
    void Created() override;
};

// Picture windows: the minimap and the decoration preview, the colour
// swatch, and the list of pictures with names.
// On the minimap it marks the camera, and a click there moves the camera
// to the sector clicked.
class Texture : public KWindowTexture {
    K_CLASS(Texture, KWindowTexture)
public:
    void Paint(KCanvas* canvas, KPoint point) override;
    bool Click(KPoint point) override;

    KEditUIRoot* root { nullptr };
    bool isMinimap { false };
    KRect lastMarker {};
    // The level's sector grid as of the last paint.
    int32_t sectorsX { 0 };
    int32_t sectorsY { 0 };
    int32_t sectorSize { 0 };
    int32_t markerX { 0 };
    int32_t markerY { 0 };

private:
    // Pixels per sector along each axis; false when the grid maps no cell.
    bool CellSize(int32_t& cellWidth, int32_t& cellHeight) const;
};
// A swatch filled with one colour.
class ColorTexture : public KWindowTexture {
    K_CLASS(ColorTexture, KWindowTexture)
public:
    void Paint(KCanvas* canvas, KPoint point) override;

    float red { 0 };
    float blue { 0 };
    float green { 0 };
};

// One row of a picture list.
struct PictureItem {
    KString name;
    KTexture* texture { nullptr };
};

// A list of 50-pixel rows, each a picture and a name. Its rows are its own:
// the text rows of the list box stay empty.
class PictureListBox : public KWindowListBox {
    K_CLASS(PictureListBox, KWindowListBox)
public:
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    void Paint(KCanvas* canvas, KPoint point) override;
    // A press on a row other than the selected one selects it and sends 1.
    bool LMouseDown(KPoint point) override;
    void Destroyed() override;
    virtual void DrawPictureItem(const PictureItem& item, int32_t width, int32_t height, KCanvas* canvas,
                                 bool highlighted);

    void AddItem(KTexture* texture, const KString& name);
    void Clear();
    bool RemoveItem(int32_t index);
    // The first row of the name; -1 when none.
    int32_t FindItem(const KString& name) const;
    // "selectedPicItem is null" when nothing is selected.
    KString GetSelectedName() const;
    PictureItem* ItemAt(int32_t x, int32_t y) const;
    int32_t PictureCount() const { return int32_t(pictures.size()); }

    std::vector<std::unique_ptr<PictureItem>> pictures;
    PictureItem* selectedPicture { nullptr };
};

// The layer textures of the level, with a preview and the brush shape.
class KEditTerrainDialogClient : public KWindowDialogClientWindow {
    K_CLASS(KEditTerrainDialogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    void WindowShown() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    void Refresh();

    KWindowLabelControl* nameLabel { nullptr };
    KWindowTexture* preview { nullptr };
    PictureListBox* pictures { nullptr };
    KWindowCheckBox* same { nullptr };
    KWindowCheckBox* smooth { nullptr };
    KWindowCheckBox* liner { nullptr };
    KWindowAutoButton* closeButton { nullptr };
    KEditUIRoot* root { nullptr };

private:
    // The brush shape, when the current state is a brush, and its box.
    void SetShape(int32_t shape);
};

// The layers of the layer brush's last pick; one can be removed.
class TextureListDialogClient : public KWindowDialogClientWindow {
    K_CLASS(TextureListDialogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;

    PictureListBox* pictures { nullptr };
    KWindowAutoButton* deleteButton { nullptr };
    KWindowAutoButton* selectButton { nullptr };
    KWindowLabelControl* infoLabel { nullptr };
    KEditUIRoot* root { nullptr };
    int32_t selectedIndex { 0 };
};

// The vertical toolbar of picture buttons: the minimap, the brushes, the
// palette (whose colour it sends to the water while watching) and three
// drawing options.
class KUIToolBar : public KWindowDialogClientWindow {
    K_CLASS(KUIToolBar, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    // The background, then the palette watch.
    void Paint(KCanvas* canvas, KPoint point) override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    // A picture button of the tool skin cell at (u, v), below the last.
    KWindowButton* AddToolButton(int32_t u, int32_t v);

    KEditUIRoot* root { nullptr };
    int32_t nextY { 4 };
    KWindowButton* buttons[8] {};
    const KColor* watchedColour { nullptr };
    KColor lastColour {};
};

// The tool panel: a row of text buttons that mirrors the menu, and the
// state label.
class KEditMenuDialogClient : public KWindowDialogClientWindow {
    K_CLASS(KEditMenuDialogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;

    KWindowButton* buttons[23] {};
    KWindowLabelControl* stateLabel { nullptr };
    KEditUIRoot* root { nullptr };
};

// Check boxes that run "show <flag>".
class KEditShiftDialogClientWindow : public KWindowDialogClientWindow {
    K_CLASS(KEditShiftDialogClientWindow, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;

    KWindowCheckBox* boxes[10] {};
};

// The minimap.
class KEditMapDialogClientWindow : public KWindowDialogClientWindow {
    K_CLASS(KEditMapDialogClientWindow, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;

    Texture* map { nullptr };
};

// Brush radius, strength and paint colour.
class KEditSetTerPropsDialogClient : public KWindowDialogClientWindow {
    K_CLASS(KEditSetTerPropsDialogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    // Shows the current brush's radius, strength, colour and shape.
    void WindowShown() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    // The controls from the current brush state; untouched without one.
    void Refresh();

    KWindowLabelControl* radiusLabel { nullptr };
    KWindowLabelControl* strengthLabel { nullptr };
    KWindowLabelControl* redLabel { nullptr };
    KWindowLabelControl* greenLabel { nullptr };
    KWindowLabelControl* blueLabel { nullptr };
    KWindowEditBox* radiusEdit { nullptr };
    KWindowEditBox* strengthEdit { nullptr };
    KWindowHSliderControl* radiusSlider { nullptr };
    KWindowHSliderControl* strengthSlider { nullptr };
    KWindowHSliderControl* redSlider { nullptr };
    KWindowHSliderControl* greenSlider { nullptr };
    KWindowHSliderControl* blueSlider { nullptr };
    ColorTexture* swatch { nullptr };
    KWindowAutoButton* closeButton { nullptr };
    KWindowAutoButton* grassButton { nullptr };
    KEditUIRoot* root { nullptr };
};

// The height brush's mode and the brush shape.
class KEditTerSculptDialogClient : public KWindowDialogClientWindow {
    K_CLASS(KEditTerSculptDialogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    void WindowShown() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    void Refresh();

    KWindowLabelControl* modeLabel { nullptr };
    KWindowLabelControl* shapeLabel { nullptr };
    KWindowCheckBox* sculptBox { nullptr };
    KWindowCheckBox* smoothBox { nullptr };
    KWindowCheckBox* circleBox { nullptr };
    KWindowCheckBox* taperBox { nullptr };
    KWindowCheckBox* rectBox { nullptr };
    KWindowAutoButton* closeButton { nullptr };
    KEditUIRoot* root { nullptr };
};

// Which decoration type the decoration brush places.
class KEditDecDialogClient : public KWindowDialogClientWindow {
    K_CLASS(KEditDecDialogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    void WindowShown() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    void Refresh();

    KWindowComboControl* typeCombo { nullptr };
    KWindowLabelControl* nameLabel { nullptr };
    Texture* preview { nullptr };
    KEditUIRoot* root { nullptr };
};

// Places a new actor of a chosen class, under a chosen name, in front of
// the camera in the level package.
class KEditActorDialogClient : public KWindowDialogClientWindow {
    K_CLASS(KEditActorDialogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    void WindowShown() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    // Captions, an empty name and the class list with "KActor" chosen.
    void Refresh();

    KWindowLabelControl* nameLabel { nullptr };
    KWindowLabelControl* classLabel { nullptr };
    KWindowEditBox* nameEdit { nullptr };
    KWindowComboControl* classCombo { nullptr };
    KWindowAutoButton* createButton { nullptr };
    KEditUIRoot* root { nullptr };
};

// One line of text and OK; callers show its frame modally over their own.
class KEditMessageBoxDialogClient : public KWindowDialogClientWindow {
    K_CLASS(KEditMessageBoxDialogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    void SetMessage(const KString& message);

    KWindowLabelControl* messageLabel { nullptr };
    KWindowAutoButton* okButton { nullptr };
    KEditUIRoot* root { nullptr };
};

// A test dialog of assorted controls; the root makes it hidden and nothing
// shows it.
class KEditNamingActorDialogClient : public KWindowDialogClientWindow {
    K_CLASS(KEditNamingActorDialogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    void WindowShown() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    void Refresh();

    KWindowLabelControl* actorLabel { nullptr };
    KWindowComboControl* actorCombo { nullptr };
    KWindowEditBox* edit1 { nullptr };
    KWindowEditBox* edit2 { nullptr };
    KWindowAutoButton* okButton { nullptr };
    KWindowProgressBar* progressBar { nullptr };
    KWindowTextAreaControl* textArea { nullptr };
    KWindowListBox* itemList { nullptr };
    KEditUIRoot* root { nullptr };
};

// The toolkit's current root when it is the editor's; null otherwise.
KEditUIRoot* FindEditRoot();

// Registers the window classes of the editor; calling it again does
// nothing new.
void RegisterEditWindowClasses();
