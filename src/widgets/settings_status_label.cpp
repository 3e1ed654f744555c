/*
 * Shows the state of the settings file as a short line with a longer tool tip, and hides when
 * there is nothing to report. The last status is kept, so that a new status and a language change
 * both go through retranslateUi, which makes the texts again from it.
 */
#include "widgets/settings_status_label.h"

#include <QEvent>

namespace meter::widgets {

SettingsStatusLabel::SettingsStatusLabel(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("settingsStatus"));
    retranslateUi();
}

void SettingsStatusLabel::showStatus(const settings::SettingsStatus& status)
{
    m_status = status;
    retranslateUi();
}

void SettingsStatusLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QLabel::changeEvent(event);
}

void SettingsStatusLabel::retranslateUi()
{
    const Texts texts = textsFor(m_status);
    setText(texts.line);
    setToolTip(texts.toolTip);
    setVisible(m_status.kind != settings::SettingsStatus::Kind::None);
}

SettingsStatusLabel::Texts SettingsStatusLabel::textsFor(const settings::SettingsStatus& status)
{
    using Kind = settings::SettingsStatus::Kind;
    switch (status.kind) {
    case Kind::None:
        return {};
    case Kind::FileError:
        // A line number of 0 or less falls through to the wording that names no line.
        if (status.line > 0)
            return {tr("设置文件第 %1 行有误，不会改写").arg(status.line),
                    tr("设置文件 %1 第 %2 行无法解析。其余设置已读入；为免丢失内容，程序不改写此文件，"
                       "请修正或删除该行。")
                        .arg(status.path)
                        .arg(status.line)};
        return {tr("设置文件有误，不会改写"),
                tr("设置文件 %1 无法完整解析。能读的设置已读入；为免丢失内容，程序不改写此文件。").arg(status.path)};
    case Kind::Unreadable:
        return {tr("设置文件无法读取"),
                tr("设置文件 %1 不是普通文件或没有读取权限：设置未读入，也不会保存。").arg(status.path)};
    case Kind::Postponed:
        // One arg() call fills both %1 marks, so a path of /a/b.ini also gives the lock's name,
        // /a/b.ini.lock.
        return {tr("设置文件被锁定，稍后保存"),
                tr("另一个程序锁定了设置文件 %1（%1.lock）。设置每秒重试保存一次。").arg(status.path)};
    case Kind::SavedLate:
        return {tr("设置已保存"), tr("设置文件 %1 解锁后，设置已保存。").arg(status.path)};
    case Kind::WriteFailed:
        return {tr("设置未能保存"), tr("无法写入设置文件 %1。").arg(status.path)};
    }
    // Reached only by a kind that no case above names; its texts are empty, as for None.
    return {};
}

} // namespace meter::widgets
