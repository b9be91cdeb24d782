/*
 * Defines the class data of the test classes that EditorTesting.h declares with K_CLASS.
 */
#include "EditorTesting.h"

K_IMPLEMENT_CLASS(TRayClient, "D3D9RDev", nullptr)
K_IMPLEMENT_CLASS(THitActor, "D3D9RDev", nullptr)
K_IMPLEMENT_CLASS(TBoxMesh, "D3D9RDev", nullptr)
K_IMPLEMENT_CLASS(TTriangleMesh, "D3D9RDev", nullptr)
K_IMPLEMENT_CLASS(TRecordingEngine, "D3D9RDev", nullptr)
