#include "logger/logger_texts.h"

#include <QCoreApplication>
#include <QStringList>

#include "session/number_text.h"
#include "session/report_text.h"

namespace meter::logger {

namespace {

QString seconds(std::chrono::milliseconds delay)
{
    return QString::number(static_cast<double>(delay.count()) / 1000.0, 'g', 3);
}

} // namespace

QString usageText()
{
    return QCoreApplication::translate("MeterLog", "用法：meter-log --port PATH|COMn [选项]\n"
              "轮流读取仪表，每个读数写成一行（CSV 或 JSON），可同时发布到 MQTT。\n"
              "\n"
              "  --port PATH|COMn          串口：设备路径（如 /dev/ttyUSB0）、COM 口号，或网关 rtu+tcp://主机:端口、tcp://主机[:端口]\n"
              "  --address N               只读地址为 N 的仪表（1 到 247，默认 1）\n"
              "  --meters 1,2,3            轮流读取这些地址的仪表\n"
              "  --interval SECONDS        每轮读取的间隔秒数，可为小数；0 表示连续读取（默认 1）\n"
              "  --reply-timeout MS        等待应答的毫秒数（100 到 60000，默认 1000）\n"
              "  --request-gap MS          应答结束（或超时）后到下一个请求的毫秒数（默认 0）\n"
              "  --open-delay MS           打开串口后到第一个请求的毫秒数（默认 100）\n"
              "  --csv FILE                写入文件（追加），而不是标准输出\n"
              "  --format csv|jsonl        CSV 行或 JSON 行（默认 csv）\n"
              "  --once                    每个仪表读一次后退出；有仪表没有有效读数时退出码为 1\n"
              "  --listen                  只监听：总线由另一台主站轮询，本程序只接收、从不发送，\n"
              "                            记录听到的这些仪表的完整应答（RTS、DTR 保持无效）\n"
              "  --mqtt HOST[:PORT]        发布到 MQTT 服务器（默认端口 1883）\n"
              "  --topic PREFIX            主题前缀（默认 meter/<主机名>）\n"
              "  --ha-discovery            发布 Home Assistant 自动发现消息\n"
              "  --mqtt-user NAME          MQTT 用户名\n"
              "  --mqtt-password-file FILE 从文件第一行读取 MQTT 密码；也可用环境变量 METER_MQTT_PASSWORD\n"
              "  --mqtt-cafile FILE        使用 TLS，并用此 CA 证书验证服务器\n"
              "  --mqtt-queue N            服务器不可用时最多保留的读数条数（默认 10000，超出时丢弃最旧的）\n"
              "  --session NAME            测试会话：满足停止条件时关闭记录文件（--csv，须为新文件），并在旁边写报告（.report.html 和 .report.md）\n"
              "  --note TEXT               会话备注，写进报告\n"
              "  --roles N|IN:OUT          电池所在的仪表，或变换器输入和输出的仪表（默认第一个仪表）\n"
              "  --stop COND               停止条件，可多次给出：voltage<=V[,for=T]、current<A[,for=T]、charge>=Ah、energy>=Wh、duration=T、silent=T（T 为秒，或带 s/m/h）\n"
              "  --replay FILE             不读串口，用已记录的 CSV 文件重放会话，报告写为 FILE 旁的 .replay.html 和 .replay.md\n"
              "  --alarm NAME=N:VALUE>X    告警，可多次给出：VALUE 为 voltage、current、power、charge、energy、temperature1、temperature2、percent，> 或 <，可加 ,hysteresis=H 和 ,for=T；NAME=N:offline 为仪表没有应答\n"
              "  --alarm-command PATH      每次告警出现或解除时运行此程序，参数为告警名、值和 on/off（不经过 shell）\n"
              "  --lang zh|en              标准错误和本说明的语言：zh 中文（默认），en 英文\n"
              "  -h, --help                显示本说明\n"
              "\n"
              "读数发布在 PREFIX/<地址>/state，状态（online/offline）在 PREFIX/status，告警（ON/OFF）在 PREFIX/alarm/NAME。\n"
              "进度和问题写到标准错误。SIGINT 或 SIGTERM 时写完当前行后退出，退出码为 0。\n"
              "选项错误时退出码为 2。\n");
}

QString optionErrorText(const OptionError& error)
{
    using Kind = OptionError::Kind;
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
        text = QCoreApplication::translate("MeterLog", "--lang 只能是 zh（中文）或 en（English），不能是“%1”").arg(value);
        break;
    case Kind::OptionNeedsMqtt:
        text = QCoreApplication::translate("MeterLog", "%1 需要同时给出 --mqtt").arg(option);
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
    }
    return QStringLiteral("meter-log: ") + text + QLatin1Char('\n') + QCoreApplication::translate("MeterLog", "用 meter-log --help 查看所有选项") +
           QLatin1Char('\n');
}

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
        return QCoreApplication::translate("MeterLog", "MQTT 队列已满（%1 条消息），从现在起丢弃最旧的消息").arg(event.count);
    case Kind::DroppedWhileAway:
        return QCoreApplication::translate("MeterLog", "MQTT 服务器不可用期间丢弃了 %1 条消息").arg(event.count);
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
        return QCoreApplication::translate("MeterLog", "仪表 %1：应答来自地址 %2，应为 %1")
            .arg(change.address)
            .arg(change.replyFrom);
    case Kind::Malformed:
        return QCoreApplication::translate("MeterLog", "仪表 %1：应答格式不对").arg(change.address);
    }
    return {};
}

QString reopenText(std::chrono::milliseconds delay, int attempt)
{
    return QCoreApplication::translate("MeterLog", "%1 秒后重新打开串口（第 %2 次）").arg(seconds(delay)).arg(attempt);
}

QString unreadText(const std::vector<int>& addresses)
{
    QStringList list;
    for (int a : addresses)
        list << QString::number(a);
    return QCoreApplication::translate("MeterLog", "这些仪表没有有效读数：%1").arg(list.join(QStringLiteral(", ")));
}

QString fileErrorText(const QString& path, const QString& reason)
{
    return QCoreApplication::translate("MeterLog", "无法写入 %1：%2").arg(path, reason);
}

QString passwordFileErrorText(const QString& path, const QString& reason)
{
    return QCoreApplication::translate("MeterLog", "无法读取密码文件 %1：%2").arg(path, reason);
}

QString mqttStartErrorText(const QString& reason)
{
    return QCoreApplication::translate("MeterLog", "MQTT 设置无效：%1").arg(reason);
}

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
    const std::string stop = meter::session::stopConditionsText(session.stop);
    return QCoreApplication::translate("MeterLog", "测试会话“%1”开始，停止条件：%2")
        .arg(QString::fromStdString(session.name),
             stop.empty() ? QCoreApplication::translate("MeterLog", "无") : QString::fromStdString(stop));
}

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
