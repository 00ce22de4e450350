/*
 * Drives one upload through its measuring and its writing pass, then takes the ticket from the
 * reply.
 */
#include "crash/SubmitCrashReport.h"

#include "crash/CrashContext.h"
#include "crash/ReportReply.h"

namespace halyard::crash {

bool SubmitCrashReport(const CrashContext& context, const wchar_t* email, THTTPUpload::TStatusInfo* sink,
                       std::wstring& ticket)
{
    THTTPUpload upload(sink);
    // Both passes run this same body, so the fields and their order match the length already
    // measured. Connect is called only at kMeasured, between the passes; a state other than
    // kCollecting or kSending ends the loop.
    while (upload.GetState() == THTTPUpload::kCollecting || upload.GetState() == THTTPUpload::kSending) {
        // The address goes only when the user typed one.
        if (email && *email)
            upload.AddField(L"email", email);
        if (!context.systemInfo.empty())
            upload.AddField(L"sysinfo", context.systemInfo.c_str());
        if (!context.dumpPath.empty())
            upload.AddFile(L"dump", context.dumpPath.c_str());
        if (!context.logPath.empty())
            upload.AddFile(L"log", context.logPath.c_str());
        upload.AddField(L"submit", L"submit");
        upload.Finish();
        if (upload.GetState() == THTTPUpload::kMeasured)
            upload.Connect(context.reportAddress.c_str());
    }
    THTTPUpload::Reply reply;
    if (!upload.ReceiveReply(reply))
        return false;
    // A missing charset is accepted, but an HTML page fails here before its text is parsed. The
    // ticket is then left unchanged.
    if (reply.mediaType != L"text/plain" || (!reply.charset.empty() && reply.charset != L"utf8"))
        return false;
    return ParseReportReply(reply.body, ticket);
}

} // namespace halyard::crash
