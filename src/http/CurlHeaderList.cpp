/*
 * Gives a curl_slist a single owner; a move leaves the source null, which curl_slist_free_all
 * accepts.
 */
#include "http/CurlHeaderList.h"

#include <utility>

namespace veltrane {

CurlHeaderList::~CurlHeaderList() { curl_slist_free_all(list_); }

CurlHeaderList::CurlHeaderList(CurlHeaderList&& other) noexcept
    : list_(std::exchange(other.list_, nullptr)) {}

CurlHeaderList& CurlHeaderList::operator=(CurlHeaderList&& other) noexcept {
  if (this != &other) {
    curl_slist_free_all(list_);
    list_ = std::exchange(other.list_, nullptr);
  }
  return *this;
}

bool CurlHeaderList::Append(const std::string& line) {
  // A failed append returns null, so the result is checked before it replaces the only pointer.
  curl_slist* grown = curl_slist_append(list_, line.c_str());
  if (grown == nullptr) return false;
  list_ = grown;
  return true;
}

}  // namespace veltrane
