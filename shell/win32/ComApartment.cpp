/*
 * Balances each successful CoInitializeEx, S_FALSE included, with one CoUninitialize on
 * destruction; a failed one gets none.
 */
#include "shell/win32/ComApartment.h"

#include <windows.h>
#include <objbase.h>

namespace rivulist {

ComApartment::ComApartment() : initialized_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

ComApartment::~ComApartment() {
  if (initialized_) ::CoUninitialize();
}

}  // namespace rivulist
