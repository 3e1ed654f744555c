/*
 * Builds the messages of the program as QStrings from events, error kinds and the option table;
 * printing them is left to the caller. The Chinese literals are the source texts of the "MeterLog"
 * translation context, so the translator installed at the moment of the call decides the language,
 * and without one the Chinese appears. The functions keep no state of their own. Their switches
 * list the kinds without a default and return an empty string after the last case for a value
 * outside the enum. The usage and option error texts carry their own line ends, while the other
 * messages have none.
 */
#include "logger/logger_texts.h"

#include <QCoreApplication>
#include <QStringList>

#include "traffic/frame_classifier.h"
#include "session/number_text.h"
#include "session/report_text.h"

namespace meter::logger {

namespace {

// Milliseconds as seconds with at most three significant digits and no trailing zeros: 1500 gives
// "1.5", 2000 gives "2", 12345 gives "12.3".
QString seconds(std::chrono::milliseconds delay)
{
    return QString::number(static_cast<double>(delay.count()) / 1000.0, 'g', 3);
}

} // namespace

// Two sources of language meet here: `language` picks the help column of the option rows, but the
// text before and after them goes through the installed translator. Both must be set to the same
// language, or the help comes out mixed.
QString usageText(registers::TextLanguage language)
{
    const bool english = language == registers::TextLanguage::English;
    QString text = QCoreApplication::translate("MeterLog", "用法：meter-log --port PATH|COMn [选项]\n"
                                                           "      meter-log --config FILE [选项]\n"
                                                           "轮流读取仪表，每个读数写成一行（CSV、JSON 或 InfluxDB 行协议），"
                                                           "可同时发布到 MQTT、Prometheus 和 InfluxDB。\n"
                                                           "\n");
    // A row added to the table shows up in the help with no change here.
    for (const LoggerOptionRow& row : loggerOptionTable()) {
        QString left = QStringLiteral("  ") + QString::fromUtf8(row.name);
        // row.name is a plain char pointer, so the string_view is what makes this compare the
        // characters and not the addresses. The short form -h is not in the row's name and is put
        // in by hand.
        if (row.name == std::string_view("--help"))
            left = QStringLiteral("  -h, --help");
        if (row.argument)
            left += QLatin1Char(' ') + QString::fromUtf8(row.argument);
        // Pads to 30 columns but does not cut: a left part of 13 characters gets 17 spaces, one of
        // 34 stays as it is. The longer one then takes a line of its own, and the 30 spaces on the
        // next line keep the help text in its column.
        left = left.leftJustified(30);
        if (left.size() > 30)
            left += QStringLiteral("\n") + QString(30, QLatin1Char(' '));
        text += left + QString::fromUtf8(english ? row.helpEnglish : row.helpChinese) + QLatin1Char('\n');
    }
    return text + QCoreApplication::translate("MeterLog", "\n"
              "读数发布在 PREFIX/<地址>/state，状态（online/offline）在 PREFIX/status，告警（ON/OFF）在 PREFIX/alarm/NAME。\n"
              "进度和问题写到标准错误。SIGINT 或 SIGTERM 时写完当前行后退出，退出码为 0。\n"
              "选项错误时退出码为 2。\n");
}

// Gives only the reason, with no option name or line end, because optionErrorText sets it into its
// own sentence for BadTopic.
QString topicFaultText(TopicFault fault)
{
    switch (fault) {
    case TopicFault::Empty:
        return QCoreApplication::translate("MeterLog", "主题不能为空");
    case TopicFault::TooLong:
        // Two limits are told: the whole topic's, and a prefix's, which is smaller by
        // kMaxTopicSuffix because parts such as /status are added after the prefix.
        return QCoreApplication::translate("MeterLog", "主题太长（MQTT 主题最多 %1 字节，前缀最多 %2 字节）")
            .arg(kMaxTopicBytes)
            .arg(kMaxTopicBytes - kMaxTopicSuffix);
    case TopicFault::NotUtf8:
        return QCoreApplication::translate("MeterLog", "主题不是有效的 UTF-8 文本");
    case TopicFault::Wildcard:
        // MQTT keeps + and # for subscription filters; a topic that is published to may not
        // contain them.
        return QCoreApplication::translate("MeterLog", "主题不能含有通配符 + 或 #");
    case TopicFault::NulCharacter:
        return QCoreApplication::translate("MeterLog", "主题不能含有 NUL 字符");
    case TopicFault::EmptyLevel:
        // Stricter than MQTT itself, which permits empty levels: "/meter", "meter/" and "a//b" are
        // all told with this text.
        return QCoreApplication::translate("MeterLog", "主题不能以 / 开头或结尾，也不能含有 //");
    }
    return {};
}

// Each kind fills in just the fields its sentence needs, then breaks to the common ending, which
// adds the program's name and the hint about --help. A new kind must break too, not return, to get
// that ending. None returns early, so no error gives an empty string and not a bare hint.
QString optionErrorText(const OptionError& error)
{
    using Kind = OptionError::Kind;
    // Read as UTF-8; bytes that are not valid become replacement characters, so a malformed
    // argument still gives a printable message.
    const QString option = QString::fromStdString(error.option);
    const QString value = QString::fromStdString(error.value);
    QString text;
    switch (error.kind) {
    case Kind::None:
        return {};
    case Kind::UnknownOption:
        text = QCoreApplication::translate("MeterLog", "未知选项 %1").arg(option);
        break;
    case Kind::MissingValue:
        text = QCoreApplication::translate("MeterLog", "%1 需要一个值").arg(option);
        break;
    case Kind::UnexpectedValue:
        text = QCoreApplication::translate("MeterLog", "%1 不带值").arg(option);
        break;
    case Kind::BadValue:
        text = QCoreApplication::translate("MeterLog", "%1 的值无效：“%2”").arg(option, value);
        break;
    case Kind::MissingPort:
        text = QCoreApplication::translate("MeterLog", "缺少 --port");
        break;
    case Kind::AddressAndMeters:
        text = QCoreApplication::translate("MeterLog", "--address 和 --meters 只能用一个");
        break;
    case Kind::PasswordOnCommandLine:
        text = QCoreApplication::translate("MeterLog", "密码不能写在命令行上（其他用户能看到）：请用 --mqtt-password-file 或环境变量 METER_MQTT_PASSWORD");
        break;
    case Kind::BadLanguage:
        // Only the value is filled in, since the sentence already names --lang.
        text = QCoreApplication::translate("MeterLog", "--lang 只能是 zh（中文）或 en（English），不能是“%1”").arg(value);
        break;
    case Kind::OptionNeedsAnother:
        // Here `value` is not what the user typed but the option that is lacking: option "--topic"
        // with value "--mqtt" says that --topic needs --mqtt.
        text = QCoreApplication::translate("MeterLog", "%1 需要同时给出 %2").arg(option, value);
        break;
    case Kind::PortWithConfig:
        text = QCoreApplication::translate("MeterLog", "有 --config 时，%1 应写在配置文件的 [[port]] 中").arg(option);
        break;
    case Kind::BadTopic:
        // The value itself is not repeated: it may be 70,000 bytes or not text at all.
        text = QCoreApplication::translate("MeterLog", "%1 的值无效：%2").arg(option, topicFaultText(error.topicFault));
        break;
    case Kind::OptionNeedsSession:
        text = QCoreApplication::translate("MeterLog", "%1 需要同时给出 --session 或 --replay").arg(option);
        break;
    case Kind::SessionNeedsCsv:
        text = QCoreApplication::translate("MeterLog", "--session 需要 --csv FILE（CSV 格式）：会话结束时报告写在记录文件旁边");
        break;
    case Kind::RoleNotPolled:
        text = QCoreApplication::translate("MeterLog", "--roles 中的仪表必须在 --address 或 --meters 中");
        break;
    case Kind::SessionWithConfig:
        text = QCoreApplication::translate("MeterLog", "%1 只能用于一个串口，不能与 --config 同用").arg(option);
        break;
    }
    return QStringLiteral("meter-log: ") + text + QLatin1Char('\n') + QCoreApplication::translate("MeterLog", "用 meter-log --help 查看所有选项") +
           QLatin1Char('\n');
}

// The kind decides which fields of the event are read. `detail` is used for Refused, Failed and
// Lost, `delay` for RetryIn alone. `count` changes its meaning: the attempt for Connecting, a
// number of messages in the other cases that show it.
QString mqttEventText(const MqttEvent& event, const QString& broker)
{
    using Kind = MqttEvent::Kind;
    const QString detail = QString::fromStdString(event.detail);
    switch (event.kind) {
    case Kind::Connecting:
        return QCoreApplication::translate("MeterLog", "正在连接 MQTT 服务器 %1（第 %2 次）").arg(broker).arg(event.count);
    case Kind::Connected:
        return QCoreApplication::translate("MeterLog", "已连接 MQTT 服务器 %1").arg(broker);
    case Kind::Refused:
        return QCoreApplication::translate("MeterLog", "MQTT 服务器 %1 拒绝连接：%2。请检查 --mqtt-user 和密码；读取照常进行").arg(broker, detail);
    case Kind::Failed:
        return QCoreApplication::translate("MeterLog", "无法连接 MQTT 服务器 %1：%2").arg(broker, detail);
    case Kind::Lost:
        return QCoreApplication::translate("MeterLog", "与 MQTT 服务器 %1 的连接已断开：%2").arg(broker, detail);
    case Kind::RetryIn:
        return QCoreApplication::translate("MeterLog", "%1 秒后重新连接 MQTT 服务器").arg(seconds(event.delay));
    case Kind::QueueFull:
        // The count here is how many messages fill the queue, not how many are lost; losses are
        // told by the two Dropped cases.
        return QCoreApplication::translate("MeterLog", "MQTT 队列已满（%1 条消息），从现在起丢弃最旧的消息").arg(event.count);
    case Kind::DroppedWhileAway:
        return QCoreApplication::translate("MeterLog", "MQTT 服务器不可用期间丢弃了 %1 条消息").arg(event.count);
    case Kind::DroppedWhileConnected:
        return QCoreApplication::translate("MeterLog", "MQTT 服务器确认太慢，已丢弃最旧的 %1 条消息").arg(event.count);
    case Kind::BirthSeen:
        return QCoreApplication::translate("MeterLog", "Home Assistant 已重新上线，自动发现消息已重新发送");
    case Kind::UnsentAtStop:
        return QCoreApplication::translate("MeterLog", "退出时还有 %1 条消息没有送到 MQTT 服务器").arg(event.count);
    }
    return {};
}

QString meterChangeText(const PollScheduler::Change& change)
{
    using Kind = PollScheduler::Change::Kind;
    switch (change.kind) {
    case Kind::FellSilent:
        return QCoreApplication::translate("MeterLog", "仪表 %1 没有应答").arg(change.address);
    case Kind::AnswersAgain:
        return QCoreApplication::translate("MeterLog", "仪表 %1 恢复应答").arg(change.address);
    case Kind::BadCrc:
        return QCoreApplication::translate("MeterLog", "仪表 %1：应答没有通过 CRC 校验").arg(change.address);
    case Kind::OtherAddress:
        // The first arg replaces both places of %1, so the polled address appears twice: meter 1
        // answered by 2 reads as a reply from 2 that should be from 1.
        return QCoreApplication::translate("MeterLog", "仪表 %1：应答来自地址 %2，应为 %1")
            .arg(change.address)
            .arg(change.replyFrom);
    case Kind::Malformed:
        return QCoreApplication::translate("MeterLog", "仪表 %1：应答格式不对").arg(change.address);
    case Kind::Exception: {
        // The name is empty for a code without one, and the text for an unknown exception stands
        // in. The view is converted with its length because a string_view need not end in a NUL.
        const std::string_view name = traffic::exceptionName(change.exceptionCode);
        // The exception code is written as two hexadecimal digits, padded with 0 and in capitals:
        // 2 gives "02", 11 gives "0B".
        return QCoreApplication::translate("MeterLog", "仪表 %1 以异常 %2（%3）应答")
            .arg(change.address)
            .arg(QStringLiteral("%1").arg(change.exceptionCode, 2, 16, QLatin1Char('0')).toUpper())
            .arg(name.empty() ? QCoreApplication::translate("MeterLog", "未知异常")
                              : QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    }
    }
    return {};
}

QString reopenText(std::chrono::milliseconds delay, int attempt)
{
    return QCoreApplication::translate("MeterLog", "%1 秒后重新打开串口（第 %2 次）").arg(seconds(delay)).arg(attempt);
}

// Keeps the caller's order and any duplicates: {3, 1} ends in "3, 1". An empty list leaves nothing
// after the colon, so call it only when some meter is unread.
QString unreadText(const std::vector<int>& addresses)
{
    QStringList list;
    for (int a : addresses)
        list << QString::number(a);
    return QCoreApplication::translate("MeterLog", "这些仪表没有有效读数：%1").arg(list.join(QStringLiteral(", ")));
}

QString fileErrorText(const QString& path, const QString& reason)
{
    // One arg call with both strings replaces the markers in a single pass. Chained calls would
    // also search the inserted path, and a file named "log%2.csv" would have the reason put into
    // its name.
    return QCoreApplication::translate("MeterLog", "无法写入 %1：%2").arg(path, reason);
}

QString passwordFileErrorText(const QString& path, const QString& reason)
{
    return QCoreApplication::translate("MeterLog", "无法读取密码文件 %1：%2").arg(path, reason);
}

QString passwordFileOpenText(const QString& path)
{
    // %1 stands twice, so the path is shown in the warning and again in the command to run.
    return QCoreApplication::translate("MeterLog", "警告：密码文件 %1 其他用户也能读取；请执行 chmod 600 %1").arg(path);
}

QString mqttStartErrorText(const QString& reason)
{
    return QCoreApplication::translate("MeterLog", "MQTT 设置无效：%1").arg(reason);
}

QString configErrorText(const QString& file, const QString& what)
{
    // Without `what` the sentence stops at the colon, leaving the details to follow it.
    if (what.isEmpty())
        return QCoreApplication::translate("MeterLog", "配置文件 %1 有误：").arg(file);
    return QCoreApplication::translate("MeterLog", "配置文件 %1 有误：%2").arg(file, what);
}

QString listenErrorText(const QString& address, const QString& reason)
{
    return QCoreApplication::translate("MeterLog", "无法在 %1 提供指标：%2").arg(address, reason);
}

// `count` is a number of points wherever it is shown. For QueueFull it is the size of the full
// queue; for Refused, DroppedWhileAway and UnsentAtStop it is the points that did not get in.
QString influxEventText(const InfluxEvent& event, const QString& server)
{
    using Kind = InfluxEvent::Kind;
    const QString detail = QString::fromStdString(event.detail);
    switch (event.kind) {
    case Kind::Failed:
        return QCoreApplication::translate("MeterLog", "无法写入 InfluxDB %1：%2；稍后重试").arg(server, detail);
    case Kind::Recovered:
        return QCoreApplication::translate("MeterLog", "InfluxDB %1 恢复写入").arg(server);
    case Kind::Refused:
        return QCoreApplication::translate("MeterLog", "InfluxDB %1 拒绝了 %2 个点：%3").arg(server).arg(event.count).arg(detail);
    case Kind::QueueFull:
        return QCoreApplication::translate("MeterLog", "InfluxDB 队列已满（%1 个点），从现在起丢弃最旧的点").arg(event.count);
    case Kind::DroppedWhileAway:
        return QCoreApplication::translate("MeterLog", "InfluxDB 不可用期间丢弃了 %1 个点").arg(event.count);
    case Kind::UnsentAtStop:
        return QCoreApplication::translate("MeterLog", "退出时还有 %1 个点没有写入 InfluxDB").arg(event.count);
    }
    return {};
}

// Serves both edges of an alarm: `active` chooses between raised and cleared, and the value is
// shown either way.
QString alarmText(const meter::session::AlarmEvent& event)
{
    const QString name = QString::fromStdString(event.name);
    const QString value = QString::fromStdString(meter::session::shortestNumber(event.value));
    if (event.active)
        return QCoreApplication::translate("MeterLog", "告警 %1 出现（值 %2）").arg(name, value);
    return QCoreApplication::translate("MeterLog", "告警 %1 解除（值 %2）").arg(name, value);
}

QString alarmCommandErrorText(const QString& path, const QString& reason)
{
    return QCoreApplication::translate("MeterLog", "无法运行告警程序 %1：%2").arg(path, reason);
}

QString alarmCommandPathText(const QString& path)
{
    return QCoreApplication::translate("MeterLog", "--alarm-command 不是可执行文件：%1").arg(path);
}

QString sessionStartText(const meter::session::SessionConfig& session)
{
    // Empty when no stop condition is set; the message then says "无" in its place, so the sentence
    // does not end at the colon.
    const std::string stop = meter::session::stopConditionsText(session.stop);
    return QCoreApplication::translate("MeterLog", "测试会话“%1”开始，停止条件：%2")
        .arg(QString::fromStdString(session.name),
             stop.empty() ? QCoreApplication::translate("MeterLog", "无") : QString::fromStdString(stop));
}

// Has a text for None as well, "still in progress", so a session that has not ended can be
// described too. sessionEndText sets the result into its sentence, so it carries no full stop.
QString sessionEndReasonText(meter::session::EndReason reason)
{
    using meter::session::EndReason;
    switch (reason) {
    case EndReason::None: return QCoreApplication::translate("MeterLog", "仍在进行");
    case EndReason::VoltageCutoff: return QCoreApplication::translate("MeterLog", "电压达到截止电压");
    case EndReason::CurrentTail: return QCoreApplication::translate("MeterLog", "电流低于截止电流");
    case EndReason::ChargeLimit: return QCoreApplication::translate("MeterLog", "电量达到上限");
    case EndReason::EnergyLimit: return QCoreApplication::translate("MeterLog", "电能达到上限");
    case EndReason::Duration: return QCoreApplication::translate("MeterLog", "时长已到");
    case EndReason::Silence: return QCoreApplication::translate("MeterLog", "仪表没有应答");
    case EndReason::Operator: return QCoreApplication::translate("MeterLog", "操作员停止");
    case EndReason::Closing: return QCoreApplication::translate("MeterLog", "程序退出");
    case EndReason::EndOfRecording: return QCoreApplication::translate("MeterLog", "记录文件结束");
    }
    return {};
}

// The session's name and the paths are free text, so all four strings go into one arg call: a name
// such as "50%2" is kept as typed and does not take in the reason.
QString sessionEndText(const QString& name, meter::session::EndReason reason, const QString& html, const QString& markdown)
{
    return QCoreApplication::translate("MeterLog", "测试会话“%1”结束：%2。报告：%3，%4")
        .arg(name, sessionEndReasonText(reason), html, markdown);
}

QString reportErrorText(const QString& reason)
{
    return QCoreApplication::translate("MeterLog", "无法写入报告：%1").arg(reason);
}

QString sessionFileUsedText(const QString& path)
{
    return QCoreApplication::translate("MeterLog", "测试会话需要新的或空的记录文件，%1 已有内容").arg(path);
}

QString replayErrorText(const QString& path, int line, const QString& what)
{
    return QCoreApplication::translate("MeterLog", "%1 第 %2 行：%3").arg(path).arg(line).arg(what);
}

} // namespace meter::logger
