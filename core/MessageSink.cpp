#include "core/MessageSink.h"

#include <atomic>

#include "core/LanguageManager.h"
#include "resources/resource.h"

namespace {

int PlainMessageBox(HWND owner, const std::wstring& text, UINT type)
{
    const std::wstring caption = TranslateString(IDS_PRODUCT_NAME);
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

std::atomic<MessageSink> g_sink{nullptr};

} // namespace

MessageSink SetMessageSink(MessageSink sink)
{
    return g_sink.exchange(sink);
}

int ReportMessage(HWND owner, const std::wstring& text, UINT type)
{
    const MessageSink sink = g_sink.load();
    return (sink ? sink : PlainMessageBox)(owner, text, type);
}

int ReportMessage(HWND owner, UINT stringId, UINT type)
{
    return ReportMessage(owner, TranslateString(stringId), type);
}
