<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>ConnectionController</name>
    <message>
        <location filename="../src/console/connection_controller.h" line="+31"/>
        <source>联机</source>
        <translation>Connect</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>断开</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <location filename="../src/console/connection_controller.cpp" line="+64"/>
        <source>连接断开：%1 秒后重新打开（第 %2 次）</source>
        <translation>Connection lost: reopening in %1 s (attempt %2)</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>已重新连接：%1 秒没有读数</source>
        <translation>Reconnected: no readings for %1 s</translation>
    </message>
</context>
<context>
    <name>FileTexts</name>
    <message>
        <location filename="../src/language/file_texts.cpp" line="+30"/>
        <source>不存在</source>
        <translation>does not exist</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>所在的文件夹不存在</source>
        <translation>its folder does not exist</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>是文件夹，不是文件</source>
        <translation>is a folder, not a file</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>是命名管道 (FIFO)，不是普通文件</source>
        <translation>is a named pipe (FIFO), not a regular file</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>是套接字，不是普通文件</source>
        <translation>is a socket, not a regular file</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>是设备，不是普通文件</source>
        <translation>is a device, not a regular file</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>不是普通文件</source>
        <translation>is not a regular file</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>是循环的符号链接</source>
        <translation>is a loop of symbolic links</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>是指向不存在目标的符号链接</source>
        <translation>is a symbolic link to nothing</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>没有访问权限</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>已有不是本程序写入的内容，保持原样（请另选文件）</source>
        <translation>holds something this program did not write; it is left as it is (choose another file)</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>文件是空的：没有表头</source>
        <translation>the file is empty: no header</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>第一行太长，不是表头</source>
        <translation>the first line is too long to be a header</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>第 %1 列是 %2，应为 %3</source>
        <translation>column %1 is %2, expected %3</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>表头只有 %1 列</source>
        <translation>the header ends after %1 columns</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>表头有 %1 列，应为 %2 列</source>
        <translation>the header has %1 columns, expected %2</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>表头：%1</source>
        <translation>header: %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 个字段，一行应有 %2 个</source>
        <translation>%1 fields, a row has %2</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1：%2 不是整数毫秒</source>
        <translation>%1: %2 is not a whole number of milliseconds</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1：%2 不是 0 到 255 的地址</source>
        <translation>%1: %2 is not an address from 0 to 255</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1：%2 不是最多 3 位小数、13 位数字的数</source>
        <translation>%1: %2 is not a number with at most 3 decimals and 13 digits</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1：%2 不是 0 到 65535 的寄存器值</source>
        <translation>%1: %2 is not a register value from 0 to 65535</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1：%2 不是本文件表头的格式</source>
        <translation>%1: %2 is not the format of this file&apos;s header</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>引号没有闭合</source>
        <translation>a quote is not closed</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>第 %1 个字段的右引号后还有文字</source>
        <translation>text follows a closing quote in field %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>第 %1 个字段中间有引号</source>
        <translation>a quote inside field %1 that does not start with one</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>这一行比任何记录行都长</source>
        <translation>the line is longer than a row can be</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>最后一行没有行尾：写入时被截断的行，已略去</source>
        <translation>the last line has no line end: a row cut off while it was written, left out</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>文件无法继续读取：%1</source>
        <translation>the file cannot be read further: %1</translation>
    </message>
</context>
<context>
    <name>LinkStatus</name>
    <message>
        <location filename="../src/link/link_failure.cpp" line="+76"/>
        <source>线路已挂断</source>
        <translation>the line hung up</translation>
    </message>
    <message>
        <location filename="../src/link/serial_link.cpp" line="+110"/>
        <source>设备没有响应</source>
        <translation>the device does not respond</translation>
    </message>
    <message>
        <location filename="../src/link/link_status.cpp" line="+42"/>
        <source>无法打开 %1：%2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>没有权限。请把当前用户加入设备所属的组，然后重新登录</source>
        <translation>no access. Add your user to the device&apos;s group, log in again</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>没有权限。需管理员添加 udev 规则：GROUP=&quot;dialout&quot; MODE=&quot;0660&quot;</source>
        <translation>no access. Needs a udev rule: GROUP=&quot;dialout&quot; MODE=&quot;0660&quot;</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>没有权限。请执行 sudo usermod -aG %1 $USER 后重新登录</source>
        <translation>no access. Run sudo usermod -aG %1 $USER, log in again</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>ModemManager 在探测此端口：安装本程序的 udev 规则让它不碰串口适配器，或执行 sudo systemctl stop ModemManager</source>
        <translation>ModemManager is probing this port: install this program&apos;s udev rules so that it leaves serial adapters alone, or run sudo systemctl stop ModemManager</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>盲文显示服务 brltty 占用了此适配器：执行 sudo apt remove brltty，或 sudo systemctl mask brltty-udev.service 后重新插上</source>
        <translation>The Braille display service brltty has taken this adapter: run sudo apt remove brltty, or sudo systemctl mask brltty-udev.service, and plug the adapter in again</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>%1。%2</source>
        <translation>%1. %2</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>%1 已打开，%2 8N1</source>
        <translation>%1 open, %2 8N1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>设备不存在</source>
        <translation>no such device</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>%1 是 FTDI 适配器，延迟计时器为 %2 ms，回复会被切成几段：请安装本程序的 udev 规则，或执行 echo 1 | sudo tee %3</source>
        <translation>%1 is an FTDI adapter with a latency timer of %2 ms, which cuts replies into pieces: install this program&apos;s udev rules, or run echo 1 | sudo tee %3</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>%1 已打开，但 %2 也打开了此端口，它发出的数据会打乱通信</source>
        <translation>%1 is open, but %2 has the port open too, and what it sends garbles the traffic</translation>
    </message>
    <message>
        <location line="-66"/>
        <source>端口被其他程序占用</source>
        <translation>another program is using the port</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>端口被其他程序占用：%1</source>
        <translation>another program is using the port: %1</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>原因不明</source>
        <translation>reason unknown</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>%1 设备已断开</source>
        <translation>%1 device disconnected</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 设备已断开：%2</source>
        <translation>%1 device disconnected: %2</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>%1 数据量远超仪表所能发送：每秒 %2，已丢弃 %3</source>
        <translation>%1 brings far more than a meter can send: %2 a second, %3 dropped</translation>
    </message>
    <message>
        <location line="-10"/>
        <source>%1 已关闭</source>
        <translation>%1 closed</translation>
    </message>
    <message>
        <location filename="../src/link/tcp_reader.cpp" line="+38"/>
        <source>网关关闭了连接</source>
        <translation>the gateway closed the connection</translation>
    </message>
    <message>
        <location line="+78"/>
        <source>不是网关地址</source>
        <translation>not a gateway address</translation>
    </message>
</context>
<context>
    <name>MeterLog</name>
    <message>
        <location filename="../src/logger/logger_texts.cpp" line="+77"/>
        <source>未知选项 %1</source>
        <translation>unknown option %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 需要一个值</source>
        <translation>%1 needs a value</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 不带值</source>
        <translation>%1 takes no value</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 的值无效：“%2”</source>
        <translation>%1: invalid value &apos;%2&apos;</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>缺少 --port</source>
        <translation>--port is missing</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>--address 和 --meters 只能用一个</source>
        <translation>use either --address or --meters, not both</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>密码不能写在命令行上（其他用户能看到）：请用 --mqtt-password-file 或环境变量 METER_MQTT_PASSWORD</source>
        <translation>a password does not go on the command line (other users can see it): use --mqtt-password-file or the environment variable METER_MQTT_PASSWORD</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>--lang 只能是 zh（中文）或 en（English），不能是“%1”</source>
        <translation>--lang wants zh (Chinese) or en (English), not &apos;%1&apos;</translation>
    </message>
    <message>
        <location line="-74"/>
        <source>用法：meter-log --port PATH|COMn [选项]
      meter-log --config FILE [选项]
轮流读取仪表，每个读数写成一行（CSV、JSON 或 InfluxDB 行协议），可同时发布到 MQTT、Prometheus 和 InfluxDB。

</source>
        <translation>Usage: meter-log --port PATH|COMn [options]
       meter-log --config FILE [options]
Reads the meters in turn and writes each reading as a line (CSV, JSON or InfluxDB line protocol), optionally also to MQTT, Prometheus and InfluxDB.

</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>主题不能为空</source>
        <translation>the topic is empty</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>主题太长（MQTT 主题最多 %1 字节，前缀最多 %2 字节）</source>
        <translation>the topic is too long (an MQTT topic holds at most %1 bytes, the prefix at most %2)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>主题不是有效的 UTF-8 文本</source>
        <translation>the topic is not valid UTF-8</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>主题不能含有通配符 + 或 #</source>
        <translation>a topic cannot hold the wildcards + or #</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>主题不能含有 NUL 字符</source>
        <translation>a topic cannot hold a NUL character</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>主题不能以 / 开头或结尾，也不能含有 //</source>
        <translation>a topic cannot start or end with / or hold //</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>%1 需要同时给出 %2</source>
        <translation>%1 needs %2 as well</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>有 --config 时，%1 应写在配置文件的 [[port]] 中</source>
        <translation>with --config, %1 belongs in the config file&apos;s [[port]] tables</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>%1 的值无效：%2</source>
        <translation>%1: invalid value: %2</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>用 meter-log --help 查看所有选项</source>
        <translation>meter-log --help lists every option</translation>
    </message>
    <message>
        <location line="-12"/>
        <source>%1 需要同时给出 --session 或 --replay</source>
        <translation>%1 needs --session or --replay</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>--session 需要 --csv FILE（CSV 格式）：会话结束时报告写在记录文件旁边</source>
        <translation>--session needs --csv FILE (in CSV): the report is written beside the recording when the session ends</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>--roles 中的仪表必须在 --address 或 --meters 中</source>
        <translation>the meters of --roles must be among --address or --meters</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 只能用于一个串口，不能与 --config 同用</source>
        <translation>%1 is for one port only, not with --config</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>正在连接 MQTT 服务器 %1（第 %2 次）</source>
        <translation>connecting to the MQTT broker %1 (attempt %2)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>已连接 MQTT 服务器 %1</source>
        <translation>connected to the MQTT broker %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>MQTT 服务器 %1 拒绝连接：%2。请检查 --mqtt-user 和密码；读取照常进行</source>
        <translation>the MQTT broker %1 refused the connection: %2. Check --mqtt-user and the password; reading goes on</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>无法连接 MQTT 服务器 %1：%2</source>
        <translation>cannot connect to the MQTT broker %1: %2</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>与 MQTT 服务器 %1 的连接已断开：%2</source>
        <translation>lost the connection to the MQTT broker %1: %2</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 秒后重新连接 MQTT 服务器</source>
        <translation>connecting to the MQTT broker again in %1 s</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>MQTT 队列已满（%1 条消息），从现在起丢弃最旧的消息</source>
        <translation>the MQTT queue is full (%1 messages): the oldest are dropped from now on</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>MQTT 服务器不可用期间丢弃了 %1 条消息</source>
        <translation>%1 messages were dropped while the MQTT broker could not be reached</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>退出时还有 %1 条消息没有送到 MQTT 服务器</source>
        <translation>%1 messages had not reached the MQTT broker at exit</translation>
    </message>
    <message>
        <location line="-2"/>
        <source>Home Assistant 已重新上线，自动发现消息已重新发送</source>
        <translation>Home Assistant is back online; the discovery messages were sent again</translation>
    </message>
    <message>
        <location line="-2"/>
        <source>MQTT 服务器确认太慢，已丢弃最旧的 %1 条消息</source>
        <translation>The MQTT broker acknowledges too slowly: dropped the %1 oldest messages</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>仪表 %1 没有应答</source>
        <translation>meter %1 is not answering</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>仪表 %1 恢复应答</source>
        <translation>meter %1 answers again</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>仪表 %1：应答没有通过 CRC 校验</source>
        <translation>meter %1: reply failed its CRC check</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>仪表 %1：应答来自地址 %2，应为 %1</source>
        <translation>meter %1: reply from address %2, expected %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>仪表 %1：应答格式不对</source>
        <translation>meter %1: malformed reply</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>仪表 %1 以异常 %2（%3）应答</source>
        <translation>meter %1 answered with exception %2 (%3)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>未知异常</source>
        <translation>unknown exception</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>%1 秒后重新打开串口（第 %2 次）</source>
        <translation>opening the serial port again in %1 s (attempt %2)</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>这些仪表没有有效读数：%1</source>
        <translation>no good reading from these meters: %1</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>无法写入 %1：%2</source>
        <translation>cannot write %1: %2</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>无法读取密码文件 %1：%2</source>
        <translation>cannot read the password file %1: %2</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>警告：密码文件 %1 其他用户也能读取；请执行 chmod 600 %1</source>
        <translation>warning: the password file %1 can be read by other users; run chmod 600 %1</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>MQTT 设置无效：%1</source>
        <translation>invalid MQTT settings: %1</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>告警 %1 出现（值 %2）</source>
        <translation>alarm %1 raised (value %2)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>告警 %1 解除（值 %2）</source>
        <translation>alarm %1 cleared (value %2)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>无法运行告警程序 %1：%2</source>
        <translation>cannot run the alarm program %1: %2</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>--alarm-command 不是可执行文件：%1</source>
        <translation>--alarm-command is not an executable file: %1</translation>
    </message>
    <message>
        <location line="-46"/>
        <source>配置文件 %1 有误：</source>
        <translation>the config file %1 is wrong:</translation>
    </message>
    <message>
        <location line="+52"/>
        <source>测试会话“%1”开始，停止条件：%2</source>
        <translation>test session &quot;%1&quot; started, stop conditions: %2</translation>
    </message>
    <message>
        <location line="-51"/>
        <source>配置文件 %1 有误：%2</source>
        <translation>the config file %1 is wrong: %2</translation>
    </message>
    <message>
        <location line="+53"/>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <location line="-48"/>
        <source>无法在 %1 提供指标：%2</source>
        <translation>cannot serve the metrics on %1: %2</translation>
    </message>
    <message>
        <location line="+55"/>
        <source>仍在进行</source>
        <translation>still running</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>电压达到截止电压</source>
        <translation>voltage at or below the cut-off</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>电流低于截止电流</source>
        <translation>current below the tail value</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>电量达到上限</source>
        <translation>charge limit reached</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>电能达到上限</source>
        <translation>energy limit reached</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>时长已到</source>
        <translation>duration reached</translation>
    </message>
    <message>
        <location line="-51"/>
        <source>无法写入 InfluxDB %1：%2；稍后重试</source>
        <translation>cannot write to InfluxDB %1: %2; trying again later</translation>
    </message>
    <message>
        <location line="+52"/>
        <source>仪表没有应答</source>
        <translation>meter not answering</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>操作员停止</source>
        <translation>stopped by the operator</translation>
    </message>
    <message>
        <location line="-51"/>
        <source>InfluxDB %1 恢复写入</source>
        <translation>InfluxDB %1 takes the points again</translation>
    </message>
    <message>
        <location line="+52"/>
        <source>程序退出</source>
        <translation>program closed</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>记录文件结束</source>
        <translation>end of the recording</translation>
    </message>
    <message>
        <location line="-51"/>
        <source>InfluxDB %1 拒绝了 %2 个点：%3</source>
        <translation>InfluxDB %1 refused %2 points: %3</translation>
    </message>
    <message>
        <location line="-201"/>
        <source>
读数发布在 PREFIX/&lt;地址&gt;/state，状态（online/offline）在 PREFIX/status，告警（ON/OFF）在 PREFIX/alarm/NAME。
进度和问题写到标准错误。SIGINT 或 SIGTERM 时写完当前行后退出，退出码为 0。
选项错误时退出码为 2。
</source>
        <translation>
Readings are published on PREFIX/&lt;address&gt;/state, the status (online/offline) on PREFIX/status, alarms (ON/OFF) on PREFIX/alarm/NAME.
Progress and problems go to standard error. SIGINT or SIGTERM finish the current line and exit with 0.
Mistakes in the options exit with 2.
</translation>
    </message>
    <message>
        <location line="+203"/>
        <source>InfluxDB 队列已满（%1 个点），从现在起丢弃最旧的点</source>
        <translation>the InfluxDB queue is full (%1 points): the oldest are dropped from now on</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>InfluxDB 不可用期间丢弃了 %1 个点</source>
        <translation>%1 points were dropped while InfluxDB could not be reached</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>退出时还有 %1 个点没有写入 InfluxDB</source>
        <translation>%1 points had not reached InfluxDB at exit</translation>
    </message>
    <message>
        <location line="+52"/>
        <source>测试会话“%1”结束：%2。报告：%3，%4</source>
        <translation>test session &quot;%1&quot; ended: %2. Report: %3, %4</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>无法写入报告：%1</source>
        <translation>cannot write the report: %1</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>测试会话需要新的或空的记录文件，%1 已有内容</source>
        <translation>a test session needs a new or empty file, and %1 is not</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1 第 %2 行：%3</source>
        <translation>%1 line %2: %3</translation>
    </message>
</context>
<context>
    <name>PortLock</name>
    <message>
        <location filename="../src/link/port_holder.cpp" line="+47"/>
        <source>进程 %1</source>
        <translation>process %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1（进程 %2）</source>
        <translation>%1 (process %2)</translation>
    </message>
</context>
<context>
    <name>meter::console::ChannelPanelView</name>
    <message>
        <location filename="../src/console/channel_panel_view.cpp" line="+32"/>
        <source>[1]输入</source>
        <translation>[1]Input</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[2]输出</source>
        <translation>[2]Output</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[3]负载</source>
        <translation>[3]Load</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>电压：</source>
        <translation>Voltage:</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>电流：</source>
        <translation>Current:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>功率：</source>
        <translation>Power:</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>电量：</source>
        <translation>Charge:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>电能：</source>
        <translation>Energy:</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>温度：</source>
        <translation>Temp.:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>计时：</source>
        <translation>Elapsed:</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>电压，来自寄存器 0003H</source>
        <translation>Voltage, from register 0003H</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>电流，来自寄存器 0004H，负值为放电</source>
        <translation>Current, from register 0004H; negative while discharging</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>功率：由上面显示的电压和电流算出</source>
        <translation>Power, worked out from the voltage and current shown above</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>剩余电量，来自寄存器 0007H</source>
        <translation>Remaining charge, from register 0007H</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>已耗电能，来自寄存器 0008H</source>
        <translation>Energy used, from register 0008H</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>温度，来自寄存器 0005H</source>
        <translation>Temperature, from register 0005H</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>计时：本程序不写入此栏</source>
        <translation>Elapsed time: this program does not fill it in</translation>
    </message>
    <message>
        <location line="+104"/>
        <source>勾选后，自动刷新和手动读取时轮流读取地址 %1 的仪表</source>
        <translation>When ticked, auto-refresh and manual reads take turns reading the meter at address %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1（离线）</source>
        <translation>%1 (offline)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>连续多次没有应答：每 %1 秒试读一次，其他仪表照常轮流读取</source>
        <translation>No reply several times in a row: tried once every %1 s, the other meters are read in turn as usual</translation>
    </message>
</context>
<context>
    <name>meter::console::LineSettingsDialog</name>
    <message>
        <location filename="../src/console/line_settings_dialog.cpp" line="+31"/>
        <source>COM%1 线路设置</source>
        <translation>COM%1 line settings</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>上一个应答结束（或超时）后，等多久才发下一个请求；默认 %1 ms</source>
        <translation>How long to wait after a reply ends (or times out) before the next request; default %1 ms</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>打开端口后，等多久才发第一个请求；默认 %1 ms</source>
        <translation>How long to wait after opening the port before the first request; default %1 ms</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>等应答多久后算作没有应答；默认 %1 ms</source>
        <translation>How long to wait for a reply before it counts as missing; default %1 ms</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>请求间隔：</source>
        <translation>Pause between requests:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>打开后延时：</source>
        <translation>Delay after opening:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>应答超时：</source>
        <translation>Reply time-out:</translation>
    </message>
</context>
<context>
    <name>meter::console::LineWatcher</name>
    <message>
        <location filename="../src/console/line_watcher.cpp" line="+40"/>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>从站设备故障</source>
        <translation>slave device failure</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>已受理，处理中</source>
        <translation>acknowledged, still working</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>从站设备忙</source>
        <translation>slave device busy</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>未知异常</source>
        <translation>unknown exception</translation>
    </message>
    <message>
        <location line="+203"/>
        <source>设备ID 为空，读取请求未发出 (%1)</source>
        <translation>No device ID: the read was not sent (%1)</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>COM%1 地址 %2 在 %3 ms 内无应答 (%4)</source>
        <translation>COM%1 address %2 no reply within %3 ms (%4)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>COM%1 连续 %2 次校验错误 (%3)：查波特率、接线，或总线上有两个主站</source>
        <translation>COM%1 %2 CRC errors in a row (%3): check the baud rate, the wiring, or a second master on the bus</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>COM%1 地址 %2 的请求收到地址 %3 的回复，已丢弃 (%4)</source>
        <translation>COM%1 asked address %2, address %3 answered; dropped (%4)</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>未写入：寄存器 %1 的数值没有改变 (%2)</source>
        <translation>Not written: register %1 unchanged (%2)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>未写入：表格中没有来自仪表的回复 (%1)</source>
        <translation>Not written: the table holds no meter&apos;s reply (%1)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>已发送模式切换命令 (%1)</source>
        <translation>Mode command sent (%1)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>模式切换命令未发出：串口未打开 (%1)</source>
        <translation>Mode command not sent: the port is not open (%1)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>地址 %1 寄存器 %2 = %3</source>
        <translation>address %1 register %2 = %3</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>，设备ID 已恢复为 %1</source>
        <translation>, device ID back to %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>已写入 %1，等待仪表应答 (%2)</source>
        <translation>Written %1, awaiting the meter&apos;s answer (%2)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>写入未发出：串口未打开（%1）%2 (%3)</source>
        <translation>Write not sent: the port is not open (%1)%2 (%3)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>仪表已应答写入 %1，等待回读 (%2)</source>
        <translation>Meter answered the write %1, reading back (%2)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>写入失败：%1，%2 ms 内无应答%3 (%4)</source>
        <translation>Write failed: %1, no answer within %2 ms%3 (%4)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>写入被拒绝：%1，异常码 %2（%3）%4 (%5)</source>
        <translation>Write refused: %1, exception %2 (%3)%4 (%5)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>写入 %1 未得到确认，以回读为准 (%2)</source>
        <translation>Write %1 not confirmed, see the read-back (%2)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>回读确认：%1 (%2)</source>
        <translation>Read back: %1 (%2)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>回读不符：%1，仪表现为 %2 (%3)</source>
        <translation>Read back differs: %1, the meter holds %2 (%3)</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>表格：地址 %1 %2</source>
        <translation>Table: address %1 %2</translation>
    </message>
</context>
<context>
    <name>meter::console::MainWindow</name>
    <message>
        <location filename="../src/console/main_window.cpp" line="+244"/>
        <source>[Zepotron]ZEPO-12864 Modbus协议上位机控制程序 三通道版 v1.0.0</source>
        <translation>[Zepotron]ZEPO-12864 Modbus control program, three-channel edition v1.0.0</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>COM:</source>
        <translation>COM:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>串口号</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>串口号。COMn 对应的设备来自 --port 选项或设置文件的 [ports] 组；右键或 Ctrl+P 打开“端口…”</source>
        <translation>Serial port. The device behind COMn comes from the --port option or the [ports] group of the settings file; right-click or Ctrl+P opens “Ports…”</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>设备ID:</source>
        <translation>Dev ID:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>仪表的 Modbus 地址</source>
        <translation>The meter&apos;s Modbus address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>仪表的 Modbus 地址（1–50）：没有勾选通道时，读写发往此地址</source>
        <translation>The meter&apos;s Modbus address (1–50): reads and writes go here while no channel is ticked</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>连接状态：黑色 未打开，灰色 已关闭，绿色 收到应答，红色 等待应答</source>
        <translation>Link: black not opened, grey closed, green answer received, red awaiting an answer</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>打开或关闭所选串口（9600 8N1）</source>
        <translation>Opens or closes the chosen serial port (9600 8N1)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>仪表模式切换</source>
        <translation>Meter mode</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>发送模式切换命令：使仪表退出 Modbus 模式，之后仪表不再应答读写，直到切回 Modbus 模式</source>
        <translation>Sends the mode command: takes the meter out of Modbus mode, after which it answers no reads or writes until it is switched back</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>每隔     秒自动刷新数据</source>
        <translation>Poll     s</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>勾选后，按框中的秒数定时读取仪表</source>
        <translation>When ticked, reads the meters every so many seconds, as in the box</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>自动刷新的间隔，单位为秒。读取不会快于线路：上一次读取得到回复或超时后，下一次才发出</source>
        <translation>Auto-refresh interval in seconds. Reads never go faster than the line: the next goes out once the last is answered or has timed out</translation>
    </message>
    <message>
        <location filename="../src/console/main_window_status.cpp" line="+119"/>
        <source>间隔短于一次读取在线路上所需的 %1 秒：每次回复或超时后立即读取下一次</source>
        <translation>The interval is shorter than the %1 s a read takes on the line: each read goes out as soon as the last is answered or has timed out</translation>
    </message>
    <message>
        <location filename="../src/console/main_window.cpp" line="+1"/>
        <source>手动读取数据</source>
        <translation>Read now</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>立即读取一次：有勾选的通道时读下一个勾选的仪表，否则读设备ID所选的仪表</source>
        <translation>Reads once: the next ticked meter, or the meter at the device ID when no channel is ticked</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>有效帧：完整且校验正确的应答；错误帧：长度或校验不对而丢弃的应答</source>
        <translation>Good: complete replies with a correct CRC; bad: replies dropped for their length or CRC</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>单击打开通信监视窗口：线路上的每一帧、判定、响应时间和计数（Ctrl+L）</source>
        <translation>Click to open the traffic monitor: every frame on the line, its verdict, response times and counters (Ctrl+L)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>English</source>
        <translation>中文</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>切换到英文界面</source>
        <translation>Switch to Chinese</translation>
    </message>
    <message>
        <location filename="../src/console/main_window_status.cpp" line="-56"/>
        <source>最近的问题（读取时无应答、校验错误或回复来自别的仪表），或录制如何结束</source>
        <translation>The latest problem (no reply to a read, bad checksums or a reply from another meter), or how a recording ended</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>最近一次写入的结果</source>
        <translation>What became of the last write</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>表格中的数据来自哪台仪表的回复，以及回复的时间</source>
        <translation>Which meter&apos;s reply the table holds, and when it came</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>最近的提示：告警出现或解除、会话结束，或自动读取的间隔短于一次读取所需的时间</source>
        <translation>The latest note: an alarm raised or cleared, a session&apos;s end, or an auto-refresh interval shorter than a read takes</translation>
    </message>
    <message>
        <location line="+52"/>
        <source>有效帧 %1 / 错误帧 %2</source>
        <translation>Good %1 / bad %2</translation>
    </message>
    <message>
        <location filename="../src/console/main_window_session.cpp" line="+59"/>
        <source>仍在进行</source>
        <translation>still running</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>电压达到截止电压</source>
        <translation>voltage at or below the cut-off</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>电流低于截止电流</source>
        <translation>current below the tail value</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>电量达到上限</source>
        <translation>charge limit reached</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>电能达到上限</source>
        <translation>energy limit reached</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>时长已到</source>
        <translation>duration reached</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>仪表没有应答</source>
        <translation>meter not answering</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>操作员停止</source>
        <translation>stopped by the operator</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>程序退出</source>
        <translation>program closed</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>记录文件结束</source>
        <translation>end of the recording</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>会话记录到文件</source>
        <translation>Record the session to a file</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>CSV 记录 (*.csv);;所有文件 (*)</source>
        <translation>CSV recordings (*.csv);;All files (*)</translation>
    </message>
    <message>
        <location line="+84"/>
        <source>告警 %1 出现（值 %2）</source>
        <translation>alarm %1 raised (value %2)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>告警 %1 解除（值 %2）</source>
        <translation>alarm %1 cleared (value %2)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>仪表告警</source>
        <translation>Meter alarm</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>测试会话结束</source>
        <translation>Test session ended</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>会话没有开始：%1 已有内容</source>
        <translation>session not started: %1 is not empty</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>会话“%1”结束：%2；报告 %3</source>
        <translation>session &quot;%1&quot; ended: %2; report %3</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>会话“%1”结束：%2；报告没有写成：%3</source>
        <translation>session &quot;%1&quot; ended: %2; the report could not be written: %3</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>会话“%1”：等待第一个读数</source>
        <translation>session &quot;%1&quot;: waiting for the first reading</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>会话“%1”：%2 Ah，%3 Wh，%4</source>
        <translation>session &quot;%1&quot;: %2 Ah, %3 Wh, %4</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>停止条件：%1</source>
        <translation>stop conditions: %1</translation>
    </message>
    <message>
        <location filename="../src/console/main_window_listening.cpp" line="+106"/>
        <source>只监听</source>
        <translation>Listen only</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>联机后只接收、从不发送：用于已有另一台主站（PLC、控制器）轮询的总线。RTS 和 DTR 保持无效。表格、面板、趋势和录制取自听到的应答</source>
        <translation>On connecting, only receive, never send: for a bus that another master (a PLC, a controller) already polls. RTS and DTR stay off. The table, panels, trend and recording come from the replies overheard</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>只监听：本程序不向总线发送任何数据，总线由另一台主站控制</source>
        <translation>Listening only: this program sends nothing on the bus, which another master drives</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>监听中：尚未见到请求</source>
        <translation>listening: no request seen yet</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>监听中：已见 %1 个请求，最近一个发往地址 %2</source>
        <translation>listening: %1 requests seen, the last to address %2</translation>
    </message>
    <message>
        <location filename="../src/console/main_window_ports.cpp" line="+40"/>
        <source>端口…</source>
        <translation>Ports…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>每个 COM 号对应的串口设备或网关地址，及其线路设置</source>
        <translation>The serial device or gateway address each COM number stands for, and its line settings</translation>
    </message>
</context>
<context>
    <name>meter::console::PortsDialog</name>
    <message>
        <location filename="../src/console/ports_dialog.cpp" line="+53"/>
        <source>端口</source>
        <translation>Ports</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>每个 COM 号对应的串口设备或网关地址（rtu+tcp://主机:端口，tcp://主机[:端口]）。留空则用默认设备。</source>
        <translation>The serial device or gateway address each COM number stands for (rtu+tcp://HOST:PORT, tcp://HOST[:PORT]). Leave empty for the usual device.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>线路…</source>
        <translation>Line…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>COM%1 的请求间隔、打开后延时和应答超时</source>
        <translation>COM%1&apos;s pause between requests, delay after opening and reply time-out</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>默认：%1</source>
        <translation>Default: %1</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>没有地址</source>
        <translation>No address</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>只认 rtu+tcp:// 和 tcp://</source>
        <translation>Only rtu+tcp:// and tcp:// are known</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>缺少主机名</source>
        <translation>The host is missing</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>主机名不对（IPv6 地址要加方括号）</source>
        <translation>Not a host name (an IPv6 address needs brackets)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>rtu+tcp:// 要写端口号</source>
        <translation>rtu+tcp:// needs a port number</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>端口号应为 1–65535</source>
        <translation>The port must be 1–65535</translation>
    </message>
</context>
<context>
    <name>meter::console::RecordStrip</name>
    <message>
        <location filename="../src/console/record_strip.cpp" line="+66"/>
        <source>线路断开 %1 秒，其间没有录制</source>
        <translation>line lost for %1 s, nothing recorded meanwhile</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>CSV 记录，每个应答一行 (*.csv)</source>
        <translation>CSV recording, one row per reply (*.csv)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>CSV 记录，每轮一行，三个表并排 (*.csv)</source>
        <translation>CSV recording, one row per round, the three meters side by side (*.csv)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>录制到文件</source>
        <translation>Record to file</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>文件已存在</source>
        <translation>The file exists</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1 是本程序的记录。接着录制（保留已有的行），还是替换它？</source>
        <translation>%1 is a recording of this program. Continue it (its rows are kept), or replace it?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>追加</source>
        <translation>Append</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 已存在，且不是本程序的记录。替换它（原有内容将丢失）？</source>
        <translation>%1 exists and is not a recording of this program. Replace it (what it holds is lost)?</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>替换</source>
        <translation>Replace</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>正在录制</source>
        <translation>Recording</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>正在录制到 %1（已写入 %2 行）。停止录制并关闭窗口？</source>
        <translation>Recording to %1 (%2 rows written). Stop recording and close the window?</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>停止时文件会写完并保留。</source>
        <translation>Stopped, the file is written to its end and kept.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>停止录制并关闭</source>
        <translation>Stop recording and close</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>继续录制</source>
        <translation>Keep recording</translation>
    </message>
    <message>
        <location line="+65"/>
        <source>录制已停止：无法写入 %1（%2）</source>
        <translation>Recording stopped: cannot write %1 (%2)</translation>
    </message>
</context>
<context>
    <name>meter::console::RecordingControl</name>
    <message>
        <location filename="../src/console/recording_control.cpp" line="+42"/>
        <source>录制已停止 %1：%2 行，用时 %3</source>
        <translation>Recording stopped %1: %2 rows in %3</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>录制结束 %1：%2 行，用时 %3</source>
        <translation>Recording ended %1: %2 rows in %3</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>，断线 %1 次共 %2 秒未录制</source>
        <translation>; the line away %1× for %2 s, not recorded</translation>
    </message>
    <message>
        <location line="+63"/>
        <source>没有在录制</source>
        <translation>Not recording</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>录制中 %1：%2 行</source>
        <translation>Recording %1: %2 rows</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>正在把每个有效应答写入 %1</source>
        <translation>Writing every valid reply to %1</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>录制已停止：%1（已写入 %2 行）</source>
        <translation>Recording stopped: %1 (%2 rows written)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>写入 %1 失败：%2。已写入的行仍然有效；轮询照常进行。</source>
        <translation>Writing %1 failed: %2. The rows written stay valid; polling goes on.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>停止录制</source>
        <translation>Stop</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+51"/>
        <source>录制</source>
        <translation>Record</translation>
    </message>
    <message>
        <location line="-50"/>
        <source>停止录制，关闭文件</source>
        <translation>Stop recording and close the file</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+51"/>
        <source>选择文件，开始把每个读数录制为 CSV</source>
        <translation>Choose a file and record every reading to it as CSV</translation>
    </message>
    <message>
        <location line="-23"/>
        <source>结束会话</source>
        <translation>End session</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>会话…</source>
        <translation>Session…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>结束测试会话：关闭记录文件，写报告</source>
        <translation>End the test session: close the recording, write the report</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>开始测试会话：停止条件、电池或电源路径、告警；结束时写报告</source>
        <translation>Start a test session: stop conditions, a battery or a power path, alarms; a report when it ends</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>趋势</source>
        <translation>Trend</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>打开实时趋势窗口 (Ctrl+T)</source>
        <translation>Open the live trend window (Ctrl+T)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>通信监视</source>
        <translation>Traffic</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>打开通信监视窗口：线路上的每一帧、判定和计数 (Ctrl+L)</source>
        <translation>Open the traffic monitor: every frame on the line, its verdict and the counters (Ctrl+L)</translation>
    </message>
</context>
<context>
    <name>meter::console::RegisterTableView</name>
    <message>
        <location filename="../src/console/register_table_view.cpp" line="+23"/>
        <source>10进制结果</source>
        <translation>Decimal</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>寄存器的原始值（十进制）。双击可改写，离开单元格后写入仪表</source>
        <translation>The register&apos;s raw value in decimal. Double-click to change it; it is written when you leave the cell</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>所对应数值</source>
        <translation>Value</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>按小数位和单位换算后的数值</source>
        <translation>The value scaled by its decimals, with its unit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>16进制结果</source>
        <translation>Hex</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>寄存器的高字节和低字节（十六进制）</source>
        <translation>The register&apos;s high and low bytes in hex</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>数据地址位</source>
        <translation>Address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>寄存器地址</source>
        <translation>The register&apos;s address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>数据备注项</source>
        <translation>Remark</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>寄存器的说明；鼠标停在单元格上显示全文</source>
        <translation>What the register holds; hover over a cell for the whole text</translation>
    </message>
    <message>
        <location line="+73"/>
        <source>各寄存器的数值。双击第一列可改写数值</source>
        <translation>The registers&apos; values. Double-click the first column to change one</translation>
    </message>
</context>
<context>
    <name>meter::console::SessionDialog</name>
    <message>
        <location filename="../src/console/session_dialog.cpp" line="+40"/>
        <location line="+77"/>
        <source>测试会话</source>
        <translation>Test session</translation>
    </message>
    <message>
        <location line="-69"/>
        <source>仪表 %1 测电池</source>
        <translation>meter %1 on a battery</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>电源路径：仪表 1 输入，仪表 2 输出</source>
        <translation>power path: meter 1 input, meter 2 output</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>备注</source>
        <translation>Note</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>仪表</source>
        <translation>Meters</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>电压不高于</source>
        <translation>voltage at or below</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>|电流| 低于</source>
        <translation>|current| below</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>电量达到</source>
        <translation>charge reaches</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>电能达到</source>
        <translation>energy reaches</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>时长</source>
        <translation>duration</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>仪表无应答</source>
        <translation>meter not answering</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>持续</source>
        <translation>for</translation>
    </message>
    <message>
        <location line="-32"/>
        <source>停止条件（任一满足即结束）</source>
        <translation>Stop conditions (any one ends the session)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>告警，每行一个：名称=地址:值&gt;限值[,hysteresis=回差][,for=秒]，或 名称=地址:offline</source>
        <translation>Alarms, one a line: NAME=ADDRESS:VALUE&gt;LIMIT[,hysteresis=H][,for=SECONDS], or NAME=ADDRESS:offline</translation>
    </message>
    <message>
        <location line="+65"/>
        <source>告警没有看懂：%1</source>
        <translation>alarm not understood: %1</translation>
    </message>
</context>
<context>
    <name>meter::traffic_view::TrafficCountersPanel</name>
    <message>
        <location filename="../src/traffic_view/traffic_counters_panel.cpp" line="+57"/>
        <source>请求</source>
        <translation>Requests</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>正常应答</source>
        <translation>Replies OK</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>CRC 错误</source>
        <translation>CRC errors</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>异常应答</source>
        <translation>Exceptions</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>不完整</source>
        <translation>Short</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>错误应答</source>
        <translation>Wrong</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>最短 ms</source>
        <translation>Min ms</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>平均 ms</source>
        <translation>Mean ms</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>最长 ms</source>
        <translation>Max ms</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>P99 ms</source>
        <translation>P99 ms</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>发出的请求数</source>
        <translation>Requests sent</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>校验正确、内容相符的应答数</source>
        <translation>Replies with a good CRC that match their request</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>CRC 校验错误的应答数</source>
        <translation>Replies whose CRC is wrong</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>仪表以异常码回答的次数</source>
        <translation>Replies in which the meter answered with an exception code</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>收到的字节少于应有长度的应答数</source>
        <translation>Replies that ended before all their bytes came</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>1000 ms 内没有应答的请求数</source>
        <translation>Requests without a reply within 1000 ms</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>地址错误，或功能码、字节数错误的应答数</source>
        <translation>Replies from a wrong address, or with a wrong function code or byte count</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>最短响应时间：从请求的最后一个字节到应答的第一个字节</source>
        <translation>Shortest response time: from the last byte of the request to the first byte of the reply</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>平均响应时间</source>
        <translation>Mean response time</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>最长响应时间</source>
        <translation>Longest response time</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>99% 的响应时间不超过此值</source>
        <translation>99% of the response times are at most this</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>每个从站地址及全部的计数；错误应答为地址错误或功能码、字节数错误；响应时间从请求的最后一个字节到应答的第一个字节</source>
        <translation>Counters per slave address and in total; a wrong reply has the wrong address, function code or byte count; the response time runs from the last request byte to the first reply byte</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>计数清零</source>
        <translation>Reset counters</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>把所有计数和响应时间清零；列表不受影响</source>
        <translation>Set every counter and response time back to zero; the list stays</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>不属于任何请求的帧：无请求时收到的字节、杂散字节、文本行</source>
        <translation>Frames that belong to no request: bytes with no request outstanding, stray bytes, text lines</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+52"/>
        <source>无关帧 %1</source>
        <translation>Unrelated frames %1</translation>
    </message>
    <message>
        <location line="-50"/>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>所有从站地址合计</source>
        <translation>All slave addresses together</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+59"/>
        <source>地址%1</source>
        <translation>Address %1</translation>
    </message>
    <message>
        <location line="-58"/>
        <source>与从站地址 %1 的通信</source>
        <translation>Traffic with slave address %1</translation>
    </message>
</context>
<context>
    <name>meter::traffic_view::TrafficModel</name>
    <message>
        <location filename="../src/traffic_view/traffic_model.cpp" line="+30"/>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>从站设备故障</source>
        <translation>slave device failure</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>已确认</source>
        <translation>acknowledge</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>从站设备忙</source>
        <translation>slave device busy</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>存储奇偶校验错误</source>
        <translation>memory parity error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>网关路径不可用</source>
        <translation>gateway path unavailable</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>网关目标设备无响应</source>
        <translation>gateway target device failed to respond</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <location line="+85"/>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>读取线程写出或读到该帧的时刻（毫秒）</source>
        <translation>When the reader thread wrote or read the frame (ms)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>TX：发给仪表；RX：从仪表收到</source>
        <translation>TX: sent to the meters; RX: received from them</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>帧的字节（十六进制）；列中最多显示前 16 个，全部字节见该格的提示</source>
        <translation>The bytes of the frame in hex; the column shows the first 16, the cell&apos;s tool tip all of them</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>这一帧是什么：请求、正常应答，或出了什么错</source>
        <translation>What the frame is: a request, a good reply, or what went wrong</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>从请求的最后一个字节到应答的第一个字节</source>
        <translation>From the last byte of the request to the first byte of the reply</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>应答从第一个字节到最后一个字节所用的时间</source>
        <translation>How long the reply took from its first byte to its last</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>方向</source>
        <translation>Dir</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>数据</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>判定</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>响应 (ms)</source>
        <translation>Response (ms)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>持续 (ms)</source>
        <translation>Duration (ms)</translation>
    </message>
    <message>
        <location line="+84"/>
        <source>读请求 地址%1 起始寄存器%2 数量%3</source>
        <translation>Read addr %1 reg %2 count %3</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>写请求 地址%1 寄存器%2 值%3</source>
        <translation>Write addr %1 reg %2 value %3</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>写多个寄存器请求 地址%1 起始寄存器%2 数量%3</source>
        <translation>write request, slave %1, %3 registers from %2</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>仪表模式切换命令</source>
        <translation>Meter mode command</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>其他请求 地址%1 功能码%2</source>
        <translation>Other request addr %1 function %2</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>其他发送字节</source>
        <translation>Other bytes sent</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>应答正常 地址%1 寄存器%2 = %3</source>
        <translation>Reply OK addr %1 reg %2 = %3</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>应答正常 地址%1 已写入起始寄存器%2 数量%3</source>
        <translation>reply OK, slave %1, %3 registers from %2 written</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>应答正常 地址%1 %2 字节</source>
        <translation>Reply OK addr %1 %2 bytes</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>异常应答 地址%1 代码%2（%3）</source>
        <translation>Exception addr %1 code %2 (%3)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>CRC 错误 地址%1</source>
        <translation>CRC error addr %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>功能码或字节数错误 地址%1 功能码%2</source>
        <translation>Wrong function or length addr %1 function %2</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>地址错误：询问地址%1，应答来自地址%2</source>
        <translation>Wrong addr: asked %1, reply from %2</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>应答不完整 地址%1 收到 %2/%3 字节后静默</source>
        <translation>Short reply addr %1: %2 of %3 bytes, then silence</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>无应答 地址%1 %2 ms 内无数据</source>
        <translation>No reply addr %1 within %2 ms</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>无请求时收到的字节</source>
        <translation>Bytes with no request outstanding</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>应答前的 %1 个杂散字节 地址%2</source>
        <translation>%1 stray bytes before the reply, addr %2</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>文本行（仪表处于文本模式）</source>
        <translation>Text line (meter in text mode)</translation>
    </message>
</context>
<context>
    <name>meter::traffic_view::TrafficWindow</name>
    <message>
        <location filename="../src/traffic_view/traffic_window.cpp" line="+148"/>
        <source>通信监视</source>
        <translation>Traffic monitor</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+79"/>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <location line="-79"/>
        <location line="+79"/>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <location line="-78"/>
        <source>暂停时列表保持不变，监视和计数照常进行</source>
        <translation>While paused the list stands still; monitoring and counting go on</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>清空列表；计数不受影响</source>
        <translation>Empty the list; the counters stay</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>复制所选</source>
        <translation>Copy selected</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>把选中的行以文本复制到剪贴板，每帧一行</source>
        <translation>Copy the selected rows to the clipboard as text, one frame a line</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>全部保存…</source>
        <translation>Save all…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>把列表中的所有行保存为文本文件，格式与 --trace 文件相同</source>
        <translation>Save every row of the list to a text file, in the format of the --trace file</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>地址:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>只显示与该从站地址的通信；“全部”显示所有帧</source>
        <translation>Show only the traffic with this slave address; “All” shows every frame</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>线路上的每一帧，最新的在底部；向上滚动后列表不再跟随</source>
        <translation>Every frame on the line, newest at the bottom; scrolled up, the list stops following</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>列表最多保留 %1 帧，更早的帧被丢弃</source>
        <translation>The list keeps at most %1 frames; older ones are dropped</translation>
    </message>
    <message>
        <location line="+56"/>
        <source>已丢弃更早的 %1 帧</source>
        <translation>%1 older frames dropped</translation>
    </message>
    <message>
        <location line="+57"/>
        <location line="+4"/>
        <source>保存通信记录</source>
        <translation>Save traffic</translation>
    </message>
    <message>
        <location line="-4"/>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>无法写入文件 %1</source>
        <translation>Cannot write the file %1</translation>
    </message>
</context>
<context>
    <name>meter::trend::TrendWindow</name>
    <message>
        <location filename="../src/trend/trend_window_texts.cpp" line="+39"/>
        <source>实时趋势</source>
        <translation>Live trend</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>记录文件趋势 - %1</source>
        <translation>Recorded trend - %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>1 分钟</source>
        <translation>1 min</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>10 分钟</source>
        <translation>10 min</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>1 小时</source>
        <translation>1 h</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>24 小时</source>
        <translation>24 h</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>图上显示的时间长度</source>
        <translation>How much time the chart shows</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>跟随最新</source>
        <translation>Follow newest</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>导出这段…</source>
        <translation>Export range…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>把两条光标之间（没有光标时为图上显示）的这段时间导出为 CSV 记录或 PNG 图片</source>
        <translation>Export the time between the two cursors (without cursors: what the chart shows) as a CSV recording or a PNG picture</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>每表一轴</source>
        <translation>Axis per meter</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>每个仪表在图中占一条带，用自己的纵轴；读数和统计仍是原单位</source>
        <translation>Each meter in a band of its own on its own value axis; the readout and statistics stay in real units</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>自动纵轴</source>
        <translation>Auto values</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>纵轴回到自动缩放（Ctrl+滚轮或在纵轴上滚动/拖动可手动缩放、平移）</source>
        <translation>Scale the value axes by themselves again (Ctrl+wheel, or the wheel or a drag on a value axis, zooms and pans it by hand)</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>停止读取文件，只显示已读到的部分</source>
        <translation>Stop reading the file and show what has been read</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>正在读取 %p%</source>
        <translation>Reading %p%</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>拖动平移，滚轮缩放时间轴；Ctrl+滚轮或在纵轴上滚动、拖动缩放平移纵轴；单击图例隐藏或显示曲线</source>
        <translation>Drag to pan, wheel to zoom the time axis; Ctrl+wheel, or the wheel or a drag on a value axis, zooms and pans the values; click a legend entry to hide or show its series</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>损耗 P(1)−P(2)</source>
        <translation>Loss P(1)−P(2)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>正在读取 %1…</source>
        <translation>Reading %1…</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>无法打开 %1：%2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>读取已取消：只显示已读到的部分。</source>
        <translation>Reading cancelled: only what was read is shown.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>其中 %1 行不按时间顺序，已按时间顺序画出。</source>
        <translation>%1 rows were out of time order; they are drawn in time order.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>不按时间顺序的行太多：%1 行未能排序，没有画出。</source>
        <translation>Too many rows out of time order: %1 could not be sorted and are not drawn.</translation>
    </message>
    <message>
        <location line="-81"/>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>勾选时图随最新读数移动；拖动或缩放图时暂停</source>
        <translation>Ticked, the chart moves with the newest reading; dragging or zooming pauses it</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>打开记录…</source>
        <translation>Open recording…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>在新窗口中打开本程序记录的 CSV 文件</source>
        <translation>Open a CSV file recorded by this program in a new window</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>保存图片…</source>
        <translation>Save image…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>把当前的图保存为 PNG 图片</source>
        <translation>Save the chart as a PNG image</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>鼠标所指时刻各仪表的数值</source>
        <translation>Each meter&apos;s values at the time under the pointer</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>每轮轮询中仪表1和仪表2都应答时：效率为 P(2)/P(1)，即输出功率比输入功率；损耗为 P(1)−P(2)</source>
        <translation>When meters 1 and 2 both answer within one polling round: efficiency is P(2)/P(1), output power over input power; loss is P(1)−P(2)</translation>
    </message>
    <message>
        <location filename="../src/trend/trend_window_cursors.cpp" line="+119"/>
        <location filename="../src/trend/trend_window_texts.cpp" line="+5"/>
        <source>把鼠标移到图上，这里显示该时刻各仪表的数值</source>
        <translation>Move the pointer over the chart to read each meter&apos;s values at that time</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>光标：Ctrl+单击放第一条，Shift+单击放第二条</source>
        <translation>Cursors: Ctrl+click places the first, Shift+click the second</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>光标 %1 → %2，相隔 %3</source>
        <translation>Cursors %1 → %2, %3 apart</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>电压</source>
        <translation>voltage</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>电流</source>
        <translation>current</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>功率</source>
        <translation>power</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>%1 %2：%3 → %4 %5，差 %6，最小 %7，最大 %8，平均 %9</source>
        <translation>%1 %2: %3 → %4 %5, difference %6, min %7, max %8, mean %9</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>，积分 %1 %2</source>
        <translation>, integral %1 %2</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>，其中 %1 无读数</source>
        <translation>, %1 of it without readings</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>这段时间较早的读数只留下最小值和最大值：平均值和积分无法算出</source>
        <translation>Only the minimum and maximum of the older readings in this range remain: no mean or integral can be worked out</translation>
    </message>
    <message>
        <location filename="../src/trend/trend_window_texts.cpp" line="+1"/>
        <source>读取记录文件时发现的问题</source>
        <translation>What was wrong in the recorded file</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>电压 (V)</source>
        <translation>Voltage (V)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>电流 (A)</source>
        <translation>Current (A)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>功率 (W)</source>
        <translation>Power (W)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>效率 (%)</source>
        <translation>Efficiency (%)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>效率 P(2)/P(1)</source>
        <translation>Efficiency P(2)/P(1)</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>仪表1 输入</source>
        <translation>Meter 1 input</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>仪表2 输出</source>
        <translation>Meter 2 output</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>仪表3 负载</source>
        <translation>Meter 3 load</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>仪表%1</source>
        <translation>Meter %1</translation>
    </message>
    <message>
        <location filename="../src/trend/trend_window.cpp" line="+279"/>
        <source>打开记录文件</source>
        <translation>Open recorded file</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>CSV 记录 (*.csv);;所有文件 (*)</source>
        <translation>CSV recordings (*.csv);;All files (*)</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>保存图片</source>
        <translation>Save image</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../src/trend/trend_window_export.cpp" line="+129"/>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>无法保存图片 %1</source>
        <translation>Cannot save the image %1</translation>
    </message>
    <message>
        <location filename="../src/trend/trend_window_texts.cpp" line="+9"/>
        <source>第 %1 行：%2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>%1 不是本程序的记录文件。</source>
        <translation>%1 is not a recording of this program.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>已读取 %1 个读数。</source>
        <translation>%1 readings read.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>另有 %1 行有错误，已跳过。</source>
        <translation>%1 more lines had errors and were skipped.</translation>
    </message>
    <message>
        <location filename="../src/trend/trend_window_plot.cpp" line="+283"/>
        <source>时间 (%1)</source>
        <translation>Time (%1)</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>效率 %1 %</source>
        <translation>Efficiency %1 %</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>损耗 %1 W</source>
        <translation>loss %1 W</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>效率 P(2)/P(1)：%1    损耗 P(1)−P(2)：%2    负载功率 P(3)：%3</source>
        <translation>Efficiency P(2)/P(1): %1    loss P(1)−P(2): %2    load power P(3): %3</translation>
    </message>
    <message>
        <location filename="../src/trend/trend_window_export.cpp" line="-1"/>
        <source>CSV 记录 (*.csv)</source>
        <translation>CSV recordings (*.csv)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>导出这段时间</source>
        <translation>Export this range</translation>
    </message>
    <message>
        <location line="+23"/>
        <location line="+2"/>
        <source>无法导出到 %1：%2</source>
        <translation>Cannot export to %1: %2</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>无法写入 %1</source>
        <translation>Cannot write %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>已把这段时间的图保存到 %1</source>
        <translation>Saved the chart of this range to %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>已把 %1 个读数导出到 %2</source>
        <translation>Exported %1 readings to %2</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>（%1 以前的读数已不在内存中）</source>
        <translation> (readings before %1 are no longer held)</translation>
    </message>
</context>
<context>
    <name>meter::widgets::SettingsStatusLabel</name>
    <message>
        <location filename="../src/widgets/settings_status_label.cpp" line="+42"/>
        <source>设置文件第 %1 行有误，不会改写</source>
        <translation>Bad line %1 in settings file; kept as is</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>设置文件 %1 第 %2 行无法解析。其余设置已读入；为免丢失内容，程序不改写此文件，请修正或删除该行。</source>
        <translation>Line %2 of the settings file %1 cannot be parsed. The other settings have been read; so that nothing in it is lost, the program does not rewrite this file. Correct or remove that line.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>设置文件有误，不会改写</source>
        <translation>Error in settings file; kept as is</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>设置文件 %1 无法完整解析。能读的设置已读入；为免丢失内容，程序不改写此文件。</source>
        <translation>The settings file %1 cannot be parsed in full. What could be read has been read; so that nothing in it is lost, the program does not rewrite this file.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>设置文件无法读取</source>
        <translation>Settings file cannot be read</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>设置文件 %1 不是普通文件或没有读取权限：设置未读入，也不会保存。</source>
        <translation>The settings file %1 is not a plain file or may not be read: no settings were read, and none will be saved.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>设置文件被锁定，稍后保存</source>
        <translation>Settings file locked, saving later</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>另一个程序锁定了设置文件 %1（%1.lock）。设置每秒重试保存一次。</source>
        <translation>Another program holds the lock of the settings file %1 (%1.lock). Saving is tried again every second.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>设置已保存</source>
        <translation>Settings saved</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>设置文件 %1 解锁后，设置已保存。</source>
        <translation>The settings have been saved to %1 now that its lock is free.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>设置未能保存</source>
        <translation>Settings not saved</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>无法写入设置文件 %1。</source>
        <translation>The settings file %1 cannot be written.</translation>
    </message>
</context>
</TS>
