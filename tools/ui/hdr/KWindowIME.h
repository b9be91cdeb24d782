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

    KArray<KString> candidates;
    // The look-and-feel's imeCDBGImg.
    KRect bgImage {};
    int32_t rowHeight { 0 };
};
