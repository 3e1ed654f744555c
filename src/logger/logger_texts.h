#pragma once

#include <vector>

#include <QString>

#include "logger_options.h"
#include "mqtt_publisher.h"

// What meter-log tells the operator, in Chinese inside translate() so that a
// translation can replace it. Option names, topics and file names stay as typed.

QString usageText();
QString optionErrorText(const OptionError& error);
QString mqttEventText(const MqttEvent& event, const QString& broker);
QString meterSilentText(int address);
QString meterAnswersText(int address);
QString reopenText(std::chrono::milliseconds delay, int attempt);
QString unansweredText(const std::vector<int>& addresses);
QString fileErrorText(const QString& path, const QString& reason);
QString passwordFileErrorText(const QString& path, const QString& reason);
QString mqttStartErrorText(const QString& reason);
