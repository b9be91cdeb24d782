/*
 * Implements the recording interaction and controller classes for the registry.
 */
#include "ClientTesting.h"

K_IMPLEMENT_CLASS(RecordingInteraction, "Zenthor", nullptr)
K_IMPLEMENT_CLASS(RecordingController, "Zenthor", nullptr)
