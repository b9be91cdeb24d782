/*
 * Hands out the installed services, which are borrowed, or the defaults while none are.
 */
#include "TableServices.h"

namespace {
TableServices defaultServices;
TableServices* installed = nullptr;
} // namespace

TableServices& CurrentTableServices() { return installed ? *installed : defaultServices; }

void InstallTableServices(TableServices* services) { installed = services; }
