/*
 * Turns the refusal and issue codes of the recording code into sentences for the user. Both public
 * functions pick a Chinese source text by code, have it translated at the moment of the call, and
 * only then fill in numbers and quoted file content. The result therefore follows the translators
 * installed at that time, and a text already returned does not change with a later switch.
 */
#include "language/file_texts.h"

#include <cstring>  // std::strerror

#include <QCoreApplication>

namespace meter::language {

namespace {

// The context has to be the same "FileTexts" that the QT_TRANSLATE_NOOP marks carry: the macro
// only marks a literal for extraction, and the lookup happens here. Without a matching translation
// the Chinese source comes back.
QString text(const char* source)
{
    return QCoreApplication::translate("FileTexts", source);
}

QString quoted(const std::string& found)
{
    return QStringLiteral("'%1'").arg(QString::fromStdString(found));
}

} // namespace

QString fileRefusalText(const recording::FileProblem& problem)
{
    using recording::FileRefusal;
    switch (problem.refusal) {
    case FileRefusal::None:
        return {};
    case FileRefusal::Missing:
        return text(QT_TRANSLATE_NOOP("FileTexts", "不存在"));
    case FileRefusal::MissingFolder:
        return text(QT_TRANSLATE_NOOP("FileTexts", "所在的文件夹不存在"));
    case FileRefusal::Folder:
        return text(QT_TRANSLATE_NOOP("FileTexts", "是文件夹，不是文件"));
    case FileRefusal::Fifo:
        return text(QT_TRANSLATE_NOOP("FileTexts", "是命名管道 (FIFO)，不是普通文件"));
    case FileRefusal::Socket:
        return text(QT_TRANSLATE_NOOP("FileTexts", "是套接字，不是普通文件"));
    case FileRefusal::Device:
        return text(QT_TRANSLATE_NOOP("FileTexts", "是设备，不是普通文件"));
    case FileRefusal::OtherKind:
        return text(QT_TRANSLATE_NOOP("FileTexts", "不是普通文件"));
    case FileRefusal::LinkLoop:
        return text(QT_TRANSLATE_NOOP("FileTexts", "是循环的符号链接"));
    case FileRefusal::DanglingLink:
        return text(QT_TRANSLATE_NOOP("FileTexts", "是指向不存在目标的符号链接"));
    case FileRefusal::NoPermission:
        return text(QT_TRANSLATE_NOOP("FileTexts", "没有访问权限"));
    case FileRefusal::NotOurs:
        return text(QT_TRANSLATE_NOOP("FileTexts", "已有不是本程序写入的内容，保持原样（请另选文件）"));
    case FileRefusal::SystemError:
        // The system's own message, which comes in the encoding of the locale and not through the
        // translators.
        return QString::fromLocal8Bit(std::strerror(problem.errorNumber));
    }
    // The switch has no default, so that a compiler can warn about an enumerator without a case; a
    // value outside the enumeration gives an empty text.
    return {};
}

QString csvProblemText(const recording::CsvProblem& p)
{
    using recording::CsvIssue;
    const QString column = QString::fromStdString(p.column);
    switch (p.issue) {
    case CsvIssue::EmptyFile:
        return text(QT_TRANSLATE_NOOP("FileTexts", "文件是空的：没有表头"));
    case CsvIssue::HeaderTooLong:
        return text(QT_TRANSLATE_NOOP("FileTexts", "第一行太长，不是表头"));
    case CsvIssue::HeaderColumn:
        // The number goes in first and takes %1. The two strings then go in with a single call,
        // which fills %2 and %3 in one pass, so a "%3" inside the file's text is not taken for a
        // placeholder.
        return text(QT_TRANSLATE_NOOP("FileTexts", "第 %1 列是 %2，应为 %3")).arg(p.field).arg(quoted(p.text), quoted(p.expected));
    case CsvIssue::HeaderShort:
        return text(QT_TRANSLATE_NOOP("FileTexts", "表头只有 %1 列")).arg(p.count);
    case CsvIssue::HeaderLong:
        return text(QT_TRANSLATE_NOOP("FileTexts", "表头有 %1 列，应为 %2 列")).arg(p.count).arg(p.limit);
    case CsvIssue::HeaderMalformed: {
        // The copy keeps column, field, text and counts, and only its issue becomes the detail:
        // QuoteNotClosed, say, gives "表头：引号没有闭合". The detail must not be HeaderMalformed itself,
        // or the recursion would not end.
        recording::CsvProblem inner = p;
        inner.issue = p.detail;
        return text(QT_TRANSLATE_NOOP("FileTexts", "表头：%1")).arg(csvProblemText(inner));
    }
    case CsvIssue::FieldCount:
        return text(QT_TRANSLATE_NOOP("FileTexts", "%1 个字段，一行应有 %2 个")).arg(p.count).arg(p.limit);
    case CsvIssue::NotMilliseconds:
        return text(QT_TRANSLATE_NOOP("FileTexts", "%1：%2 不是整数毫秒")).arg(column, quoted(p.text));
    case CsvIssue::NotAddress:
        return text(QT_TRANSLATE_NOOP("FileTexts", "%1：%2 不是 0 到 255 的地址")).arg(column, quoted(p.text));
    case CsvIssue::NotValue:
        return text(QT_TRANSLATE_NOOP("FileTexts", "%1：%2 不是最多 3 位小数、13 位数字的数")).arg(column, quoted(p.text));
    case CsvIssue::NotRegister:
        return text(QT_TRANSLATE_NOOP("FileTexts", "%1：%2 不是 0 到 65535 的寄存器值")).arg(column, quoted(p.text));
    case CsvIssue::NotThisFormat:
        return text(QT_TRANSLATE_NOOP("FileTexts", "%1：%2 不是本文件表头的格式")).arg(column, quoted(p.text));
    case CsvIssue::QuoteNotClosed:
        return text(QT_TRANSLATE_NOOP("FileTexts", "引号没有闭合"));
    case CsvIssue::TextAfterQuote:
        return text(QT_TRANSLATE_NOOP("FileTexts", "第 %1 个字段的右引号后还有文字")).arg(p.field);
    case CsvIssue::QuoteInside:
        return text(QT_TRANSLATE_NOOP("FileTexts", "第 %1 个字段中间有引号")).arg(p.field);
    case CsvIssue::LineTooLong:
        return text(QT_TRANSLATE_NOOP("FileTexts", "这一行比任何记录行都长"));
    case CsvIssue::CutOff:
        return text(QT_TRANSLATE_NOOP("FileTexts", "最后一行没有行尾：写入时被截断的行，已略去"));
    case CsvIssue::ReadFailed:
        // For this issue count carries an errno value, not a number of fields.
        return text(QT_TRANSLATE_NOOP("FileTexts", "文件无法继续读取：%1")).arg(QString::fromLocal8Bit(std::strerror(static_cast<int>(p.count))));
    }
    return {};
}

} // namespace meter::language
