/*
 * Describes KCameraPathNode to the type system by registering its scale, location and rotation
 * under those names.
 */
#include "KCameraPathNode.h"

namespace {

void DeclareCameraPathNode(KStruct& type)
{
    KMemberList<KCameraPathNode>(type)
        .Add(&KCameraPathNode::scale, "scale")
        .Add(&KCameraPathNode::location, "location")
        .Add(&KCameraPathNode::rotation, "rotation");
}

} // namespace

K_IMPLEMENT_STRUCT(KCameraPathNode, DeclareCameraPathNode, nullptr, nullptr)
