/*
 * Passes messages and questions to three separately installed functions, each replaced by a system
 * message box while its pointer is null. The pointers are atomic, so a sink can be swapped while
 * other threads report. Each setter returns the previous sink, which lets a caller put it back
 * later.
 */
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
std::atomic<ShieldQuestionSink> g_shieldSink{nullptr};
std::atomic<AssociationQuestionSink> g_associationSink{nullptr};

} // namespace

MessageSink SetMessageSink(MessageSink sink)
{
    return g_sink.exchange(sink);
}

int ReportMessage(HWND owner, const std::wstring& text, UINT type)
{
    // Loaded once, so the null test and the call use the same pointer even if another thread swaps
    // the sink in between.
    const MessageSink sink = g_sink.load();
    return (sink ? sink : PlainMessageBox)(owner, text, type);
}

int ReportMessage(HWND owner, UINT stringId, UINT type)
{
    return ReportMessage(owner, TranslateString(stringId), type);
}

ShieldQuestionSink SetShieldQuestionSink(ShieldQuestionSink sink)
{
    return g_shieldSink.exchange(sink);
}

int AskWithShield(HWND owner, const std::wstring& text, UINT type)
{
    const ShieldQuestionSink sink = g_shieldSink.load();
    return sink ? sink(owner, text, type) : PlainMessageBox(owner, text, type);
}

AssociationQuestionSink SetAssociationQuestionSink(AssociationQuestionSink sink)
{
    return g_associationSink.exchange(sink);
}

int AskWithAssociationCheck(HWND owner, const std::wstring& text, UINT type, bool& checked)
{
    // The plain box never writes `checked`, so the caller must give it a value beforehand.
    const AssociationQuestionSink sink = g_associationSink.load();
    return sink ? sink(owner, text, type, checked) : PlainMessageBox(owner, text, type);
}
