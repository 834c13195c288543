#include "text/ScriptEngine.h"

#include <duktape.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "text/Encoding.h"

namespace veltrane {
namespace {

// The engine keeps strings as UTF-8 in which each half of a surrogate pair
// is encoded on its own (CESU-8), which a strict UTF-8 decoder rejects.
// This decodes every 1- to 4-byte form to UTF-16 and turns anything else
// into "?".
std::u16string Utf16FromEngineText(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  auto follows = [&](size_t i, size_t n) {
    if (i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((byte(i + k) & 0xC0) != 0x80) return false;
    return true;
  };
  size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = byte(i);
    char32_t cp;
    size_t n;
    if (lead < 0x80) {
      cp = lead, n = 1;
    } else if ((lead & 0xE0) == 0xC0 && follows(i, 2)) {
      cp = ((lead & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu), n = 2;
    } else if ((lead & 0xF0) == 0xE0 && follows(i, 3)) {
      cp = ((lead & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu), n = 3;
    } else if ((lead & 0xF8) == 0xF0 && follows(i, 4)) {
      cp = ((lead & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) | ((byte(i + 2) & 0x3Fu) << 6) |
           (byte(i + 3) & 0x3Fu),
      n = 4;
    } else {
      cp = u'?', n = 1;
    }
    if (cp > 0x10FFFF) {
      out.push_back(u'?');
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

// System text as the engine keeps text: UTF-8, but a character past U+FFFF
// as the two halves of its surrogate pair, three bytes each, so that in the
// engine it is two code units as ECMAScript wants ("😷".length is 2) and
// equals the same character written as "\uD83D\uDE37".
std::string EngineTextFromGbk(std::string_view gbk) {
  std::string utf8 = Utf8FromGbk(gbk);
  if (std::none_of(utf8.begin(), utf8.end(),
                   [](char c) { return static_cast<unsigned char>(c) >= 0xF0; })) {
    return utf8;
  }
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 2);
  auto append3 = [&](char32_t unit) {
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  };
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t n = Utf8CharLength(std::string_view(utf8).substr(i));
    if (n != 4) {
      // Utf8FromGbk gives well-formed UTF-8 only.
      const std::size_t take = n == 0 ? 1 : n;
      out.append(utf8, i, take);
      i += take;
      continue;
    }
    auto byte = [&](std::size_t k) {
      return static_cast<char32_t>(static_cast<unsigned char>(utf8[i + k]));
    };
    const char32_t cp = ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) |
                        ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    append3(0xD800 + ((cp - 0x10000) >> 10));
    append3(0xDC00 + ((cp - 0x10000) & 0x3FF));
    i += 4;
  }
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// Owns the Duktape heap. Its address is the fatal handler's user data, so it
// lives behind a unique_ptr and never moves.
struct ScriptEngine::Heap {
  duk_context* ctx = nullptr;
  std::jmp_buf* exitPoint = nullptr;
  bool broken = false;
  // Bytes the heap holds now; an allocation that would pass kHeapBudgetBytes
  // fails, which the engine reports as an error of the script that asked.
  size_t used = 0;

  // Each block carries its size in front of it, so that frees and
  // reallocations can keep the count.
  static constexpr size_t kHeader = alignof(std::max_align_t);

  static void* Allocate(void* udata, duk_size_t size) {
    auto* heap = static_cast<Heap*>(udata);
    if (size > kHeapBudgetBytes - std::min(heap->used, kHeapBudgetBytes)) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    heap->used += size;
    return block + kHeader;
  }
  static void* Reallocate(void* udata, void* pointer, duk_size_t size) {
    if (pointer == nullptr) return Allocate(udata, size);
    auto* heap = static_cast<Heap*>(udata);
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > old && size - old > kHeapBudgetBytes - std::min(heap->used, kHeapBudgetBytes))
      return nullptr;
    auto* moved = static_cast<unsigned char*>(std::realloc(block, kHeader + size));
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, &size, sizeof size);
    heap->used = heap->used - old + size;
    return moved + kHeader;
  }
  static void Free(void* udata, void* pointer) {
    if (pointer == nullptr) return;
    auto* heap = static_cast<Heap*>(udata);
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    heap->used -= old;
    std::free(block);
  }

  Heap() { Guarded(this, &CreateWork, nullptr); }
  ~Heap() {
    if (ctx != nullptr && !broken) Guarded(this, &DestroyWork, nullptr);
  }
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  [[nodiscard]] bool IsOpen() const { return ctx != nullptr && !broken; }

  // Duktape calls this for an error nothing catches; it must not return.
  // Inside a guarded call it jumps back to the guard, which marks the heap
  // broken. Outside one there is nowhere safe to go.
  static void OnFatal(void* udata, const char* /*message*/) {
    auto* heap = static_cast<Heap*>(udata);
    if (heap != nullptr && heap->exitPoint != nullptr) std::longjmp(*heap->exitPoint, 1);
    std::abort();
  }

  // Runs `work` with the fatal handler's way out armed; false when the
  // handler was reached. The way out is a longjmp, so neither this frame
  // nor `work` may hold an object with a destructor.
  static bool Guarded(Heap* heap, void (*work)(Heap*, void*), void* arg) {
    std::jmp_buf exitPoint;
    heap->exitPoint = &exitPoint;
    if (setjmp(exitPoint) != 0) {
      heap->exitPoint = nullptr;
      heap->broken = true;
      return false;
    }
    work(heap, arg);
    heap->exitPoint = nullptr;
    return true;
  }

  static void CreateWork(Heap* heap, void*) {
    heap->ctx = duk_create_heap(&Allocate, &Reallocate, &Free, heap, &OnFatal);
  }
  static void DestroyWork(Heap* heap, void*) {
    duk_destroy_heap(heap->ctx);
    heap->ctx = nullptr;
  }

  // What one protected call does and reads. Plain data only: the engine
  // leaves its frames by longjmp on a script error.
  struct Call {
    Action action;
    const char* code;
    size_t size;
    const char* name;
    size_t nameSize;
    ReadAs readAs;
    double number;
    duk_bool_t boolean;
    duk_int_t rc;
  };

  static void SafeCallWork(Heap* heap, void* arg) {
    auto* call = static_cast<Call*>(arg);
    call->rc = duk_safe_call(heap->ctx, &CallBody, call, 0, 1);
  }

  // The body of every protected call. On return the value to read sits on
  // top of the stack, converted in place for text so that a throwing
  // toString() is caught here, inside the protection.
  static duk_ret_t CallBody(duk_context* ctx, void* udata) {
    auto* call = static_cast<Call*>(udata);
    switch (call->action) {
      case Action::kProgram:
        duk_compile_lstring(ctx, 0, call->code, call->size);
        duk_push_global_object(ctx);
        duk_call_method(ctx, 0);
        break;
      case Action::kEval:
        duk_eval_lstring(ctx, call->code, call->size);
        break;
      case Action::kCall:
        duk_push_global_object(ctx);
        duk_get_prop_lstring(ctx, -1, call->code, call->size);
        if (!duk_is_callable(ctx, -1)) return DUK_RET_TYPE_ERROR;
        duk_push_global_object(ctx);
        duk_call_method(ctx, 0);
        break;
      case Action::kSetGlobal:
        duk_push_global_object(ctx);
        duk_push_lstring(ctx, call->code, call->size);
        duk_put_prop_lstring(ctx, -2, call->name, call->nameSize);
        duk_pop(ctx);
        duk_push_undefined(ctx);
        break;
      case Action::kFatal:
        duk_fatal(ctx, "fatal error raised for a test");
    }
    switch (call->readAs) {
      case ReadAs::kText:
        if (duk_is_null_or_undefined(ctx, -1)) {
          duk_pop(ctx);
          duk_push_lstring(ctx, "", 0);
        } else {
          duk_to_string(ctx, -1);
        }
        break;
      case ReadAs::kNumber:
        call->number = duk_to_number(ctx, -1);
        break;
      case ReadAs::kBool:
        call->boolean = duk_to_boolean(ctx, -1);
        break;
      case ReadAs::kNothing:
        break;
    }
    return 1;
  }
};

ScriptEngine::ScriptEngine() : heap_(std::make_unique<Heap>()) {}

ScriptEngine::~ScriptEngine() = default;

ScriptEngine::ScriptEngine(ScriptEngine&& other) noexcept = default;

ScriptEngine& ScriptEngine::operator=(ScriptEngine&& other) noexcept = default;

bool ScriptEngine::IsOpen() const { return heap_ != nullptr && heap_->IsOpen(); }

bool ScriptEngine::SetLanguage(std::string_view language) {
  return EqualsIgnoreCase(language, "JScript") || EqualsIgnoreCase(language, "JavaScript");
}

ScriptEngine::Result ScriptEngine::Execute(Action action, std::string_view gbkCode, ReadAs readAs,
                                           std::string_view name) {
  Result result;
  if (!IsOpen()) return result;
  std::string utf8 = EngineTextFromGbk(gbkCode);
  Heap::Call call{action, utf8.data(), utf8.size(), name.data(),   name.size(),
                  readAs, 0,           0,           DUK_EXEC_ERROR};
  duk_context* ctx = heap_->ctx;
  duk_idx_t base = duk_get_top(ctx);
  if (!Heap::Guarded(heap_.get(), &Heap::SafeCallWork, &call)) return result;
  if (call.rc == DUK_EXEC_SUCCESS) {
    result.ok = true;
    if (readAs == ReadAs::kText) {
      duk_size_t size = 0;
      const char* text = duk_get_lstring(ctx, -1, &size);
      if (text != nullptr) result.text = GbkFromUtf16(Utf16FromEngineText({text, size}));
    }
    result.number = std::isnan(call.number) ? 0 : call.number;
    result.boolean = call.boolean != 0;
  }
  duk_set_top(ctx, base);
  return result;
}

bool ScriptEngine::AddCode(std::string_view code) {
  return Execute(Action::kProgram, code, ReadAs::kNothing).ok;
}

bool ScriptEngine::ExecuteStatement(std::string_view statement) { return Eval(statement); }

bool ScriptEngine::Run(std::string_view functionName) {
  return Execute(Action::kCall, functionName, ReadAs::kNothing).ok;
}

std::string ScriptEngine::RunText(std::string_view functionName) {
  return Execute(Action::kCall, functionName, ReadAs::kText).text;
}

double ScriptEngine::RunNumber(std::string_view functionName) {
  return Execute(Action::kCall, functionName, ReadAs::kNumber).number;
}

bool ScriptEngine::RunBool(std::string_view functionName) {
  return Execute(Action::kCall, functionName, ReadAs::kBool).boolean;
}

bool ScriptEngine::Eval(std::string_view code) {
  return Execute(Action::kEval, code, ReadAs::kNothing).ok;
}

std::string ScriptEngine::EvalText(std::string_view code) {
  return Execute(Action::kEval, code, ReadAs::kText).text;
}

double ScriptEngine::EvalNumber(std::string_view code) {
  return Execute(Action::kEval, code, ReadAs::kNumber).number;
}

bool ScriptEngine::EvalBool(std::string_view code) {
  return Execute(Action::kEval, code, ReadAs::kBool).boolean;
}

bool ScriptEngine::SetGlobalText(std::string_view name, std::string_view text) {
  return Execute(Action::kSetGlobal, text, ReadAs::kNothing, name).ok;
}

bool ScriptEngine::TriggerFatalErrorForTesting() {
  return Execute(Action::kFatal, {}, ReadAs::kNothing).ok;
}

}  // namespace veltrane
