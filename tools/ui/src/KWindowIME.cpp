#include "KWindowIME.h"

K_IMPLEMENT_CLASS(KWindowIMECompositionWindow, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowIMECandidateWindow, "KUI", nullptr)

void KWindowIMECandidateWindow::AddCandidate(const KString& candidate)
{
    if (candidate.IsEmpty())
        candidates.Empty();
    else
        candidates.Push(candidate);
}
