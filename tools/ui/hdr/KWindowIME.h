#pragma once
// The input-method windows: the composition string, and a header line with
// the list of candidates. The root creates them hidden, fills, shows and
// hides them as input-method events arrive and destroys them at its exit;
// they take no input of their own.

#include "KArray.h"
#include "KString.h"
#include "KWindowDialogControl.h"

class KWindowIMECompositionWindow : public KWindowDialogControl {
    K_CLASS(KWindowIMECompositionWindow, KWindowDialogControl)
public:
    void SetText(const KString& text) { composition = text; }

    // Styled by the look-and-feel, then sized to the composition: one text
    // height high and ten wide.
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    // The background, then the composition when there is one.
    void Paint(KCanvas* canvas, KPoint point) override;

    // The look-and-feel's imeCWBGImg.
    KRect bgImage {};
    KString composition;
};

class KWindowIMECandidateWindow : public KWindowDialogControl {
    K_CLASS(KWindowIMECandidateWindow, KWindowDialogControl)
public:
    // The header line, which is the control's text.
    void SetText(const KString& header) { text = header; }
    // An empty text empties the list; any other is appended.
    void AddCandidate(const KString& candidate);
    void Destroyed() override { candidates.Empty(); }

    // Styled by the look-and-feel; rows are one text height, the window
    // eleven rows high: the header and ten candidates.
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    // The header in the first row, then one candidate a row; rows past the
    // window's bottom are clipped away.
    void Paint(KCanvas* canvas, KPoint point) override;

    KArray<KString> candidates;
    // The look-and-feel's imeCDBGImg.
    KRect bgImage {};
    int32_t rowHeight { 0 };
};
