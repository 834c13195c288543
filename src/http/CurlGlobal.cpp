/*
 * A function-local static makes concurrent first callers wait for one initialisation.
 */
#include "http/CurlGlobal.h"

#include <curl/curl.h>

namespace veltrane {

bool EnsureCurlGlobalInit() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return initialised;
}

}  // namespace veltrane
