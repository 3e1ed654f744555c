#include "session/report_files.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "recording/output_file_rule.h"

namespace meter::session {

std::optional<std::string> writeNewFile(const std::string& path, const std::string& text)
{
    recording::OutputFile out = recording::openOutputFile(path, nullptr);
    if (out.action == recording::OutputAction::Refused)
        return "refused to write " + path + ": it " + recording::englishText(out.problem);
    const auto failed = [&](int error) { return "cannot write " + path + ": " + std::strerror(error); };
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(out.fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    // A write that only fails when the file is closed (a full disk on NFS) is
    // a report that was not written.
    if (::close(out.fd.release()) != 0)
        return failed(errno);
    return std::nullopt;
}

ReportPaths reportPaths(const std::string& recordingPath, const std::string& kind)
{
    std::string stem = recordingPath;
    const auto slash = stem.find_last_of('/');
    const auto name = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = stem.find_last_of('.');
    // A name that starts with its only dot (".hidden") has no extension.
    if (dot != std::string::npos && dot > name)
        stem.erase(dot);
    return {stem + "." + kind + ".html", stem + "." + kind + ".md"};
}

std::optional<std::string> writeReport(const TestSession& session, const ReportContext& context, const ReportPaths& paths)
{
    const ReportDocument report = sessionReport(session, context);
    if (auto error = writeNewFile(paths.html, reportHtml(report, session)))
        return error;
    return writeNewFile(paths.markdown, reportMarkdown(report));
}

} // namespace meter::session
