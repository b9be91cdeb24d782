#include "KAnimNotify.h"

namespace {

void DeclareAnimNotify(KStruct& type)
{
    KMemberList<KAnimNotify>(type).Add(&KAnimNotify::time, "time");
}

} // namespace

K_IMPLEMENT_CLASS(KAnimNotify, "Zenthor", DeclareAnimNotify)
