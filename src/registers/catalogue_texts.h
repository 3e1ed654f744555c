/*
 * Supplies the built-in texts that RegisterCatalogue splits into its lists. loadDefaults() takes
 * the Chinese units and remarks together with the decimals and maxima; setLanguage() later
 * replaces only the units and remarks. Position is all that ties the lists to each other and to
 * the registers, so an entry added or removed in one list has to be added or removed at the same
 * place in the others, in both languages, and RegisterCatalogue::kEntries has to agree. The
 * decimals of entries 4, 5 and 31 are only starting values, which the decoder overwrites from the
 * meter's replies.
 */
#pragma once

namespace meter::registers {

// What the program knows of the meter's 35 holding registers, one text per
// list, entries joined by "//", entry b for register address b - 1. Units and
// remarks come in both languages; decimals and maxima are the same in both.

inline constexpr const char* kDecimalsText =
    "0//0//0//2//2//1//1//1//0//1//1//2//1//1//1//1//1//1//1//1//0//0//2//0//1//2//2//0//0//0//1//1//1//0//0";
// A register without a unit keeps its place as nothing between two separators. The text opens with
// three of these, so V is entry 4, register 3. Dropping one "//" from a run would move the units
// after it to the register before their own.
inline constexpr const char* kUnitsText = "//////V//A//℃//℃//Ah//Wh//Ah//V//%//V//V//A//A//℃//℃//℃//℃//秒//秒//A////A//A//mV////////V//V//V////次";
// Only the words differ: the symbols (V, A, ℃, Ah, Wh, %, mV) are the same.
inline constexpr const char* kUnitsTextEnglish = "//////V//A//℃//℃//Ah//Wh//Ah//V//%//V//V//A//A//℃//℃//℃//℃//s//s//A////A//A//mV////////V//V//V//// cyc";
/// Between the minutes and the seconds of a time: "2分30秒", "2min30s".
inline constexpr const char* kMinutesWord = "分";
// minutesWord() chooses between the two words by the catalogue's language. The decoder passes the
// word on together with the row's unit, so both have to be in the same language.
inline constexpr const char* kMinutesWordEnglish = "min";
// 65535 is the largest value 16 bits can hold, so an entry with it sets no tighter bound than the
// register itself. Counting starts at 1 here too: the 5 is entry 28, the maximum of register
// 0x001B.
inline constexpr const char* kMaximaText = "50//255//65535//65535//65535//1250//1250//65535//65535//10000//1000//10000//10000//10000//10000//10000//1250//1250//1250//1250//65535//65535//255//65535//10000//200//10000//5//65535//65535//65535//10000//10000//65535//65535";
// One remark a line, register 0x0000 first.
inline constexpr const char* kRemarksText =
    "地址:0000H 本设备地址ID号//"
    "地址:0001H 当前设置界面步骤//"
    "地址:0002H 高位：电压小数位 低位：电流正负及小数位//"
    "地址:0003H 当前电压值50V以内3位小数，超过50V切换为2位小数//"
    "地址:0004H 当前电流值50A以内3位小数，超过50A切换为2位小数//"
    "地址:0005H 当前温度值 首位为1时为负温，1位小数位//"
    "地址:0006H 第二路温度值 首位为1时为负温，1位小数位//"
    "地址:0007H 当前剩余Ah电量 1位小数//"
    "地址:0008H 当前已耗Wh电能 无小数//"
    "地址:0009H 电池预设标称容量 1位小数//"
    "地址:000AH 电压超过设定值自动重置电量为满电状态 1位小数//"
    "地址:000BH 剩余电量百分比 2位小数//"
    "地址:000CH 电压上限值 1位小数//"
    "地址:000DH 电压下限值 1位小数//"
    "地址:000EH 电流上限值 1位小数//"
    "地址:000FH 电流下限值 1位小数//"
    "地址:0010H 温度上限值 1位小数//"
    "地址:0011H 温度下限值 1位小数//"
    "地址:0012H 第二路温度上限值 1位小数//"
    "地址:0013H 第二路温度下限值 1位小数//"
    "地址:0014H 允许电压电流温度超出设定范围的时间//"
    "地址:0015H 背景光自动关闭倒计时时间(电流小于以下电流值时开始计时)//"
    "地址:0016H 放电正电流超过设定值自动开启背景光 2位小数//"
    "地址:0017H 电压校准ADC值(注意:非专业人士不要修改!!!)//"
    "地址:0018H 所匹配分流器量程大小选择(国标75mV) 1位小数//"
    "地址:0019H 电流强制消零(一般不要设置) 2位小数//"
    "地址:001AH 线损补偿参数1A补偿***.**mV 2位小数//"
    "地址:001BH 输出模式：0：HEX模式，1：TXT模式，2：Modbus模式//"
    "地址:001CH 电压和温度上下限状态：高位：电压、低位：温度//"
    "地址:001DH 电流上下限和输出状态：高位：电流、低位：继电器//"
    "地址:001EH 第二路电压值50V以内3位小数，超过50V切换为2位小数//"
    "地址:001FH 第二路电压上限值 1位小数//"
    "地址:0020H 第二路电压下限值 1位小数//"
    "地址:0021H 第二路电压校准ADC值(注意:非专业人士不要修改!!!)//"
    "地址:0022H 充放电循环次数 充电电流超过-1.000A且持续30秒才算1次有效充电";
// The compiler joins these literals into one text, so the "//" at the end of each line is what
// separates the remarks. A line that lost it would run into the next and shift the remarks after
// it by one register. No remark may contain "//" itself, and the last one ends without it because
// no entry follows. The address in each remark is only text; the position decides which register
// it describes.
inline constexpr const char* kRemarksTextEnglish =
    "Addr:0000H Device address (ID) of this meter//"
    "Addr:0001H Current step of the settings screen//"
    "Addr:0002H High byte: voltage decimals; low byte: current sign and decimals//"
    "Addr:0003H Voltage now, 3 decimals up to 50V, 2 decimals above 50V//"
    "Addr:0004H Current now, 3 decimals up to 50A, 2 decimals above 50A//"
    "Addr:0005H Temperature now, a leading 1 means below zero, 1 decimal//"
    "Addr:0006H Second temperature, a leading 1 means below zero, 1 decimal//"
    "Addr:0007H Remaining charge in Ah, 1 decimal//"
    "Addr:0008H Energy used in Wh, no decimals//"
    "Addr:0009H Nominal battery capacity, 1 decimal//"
    "Addr:000AH Voltage above which the charge resets to full, 1 decimal//"
    "Addr:000BH Remaining charge in percent, 2 decimals//"
    "Addr:000CH Voltage upper limit, 1 decimal//"
    "Addr:000DH Voltage lower limit, 1 decimal//"
    "Addr:000EH Current upper limit, 1 decimal//"
    "Addr:000FH Current lower limit, 1 decimal//"
    "Addr:0010H Temperature upper limit, 1 decimal//"
    "Addr:0011H Temperature lower limit, 1 decimal//"
    "Addr:0012H Second temperature upper limit, 1 decimal//"
    "Addr:0013H Second temperature lower limit, 1 decimal//"
    "Addr:0014H Time the voltage, current or temperature may stay out of range//"
    "Addr:0015H Backlight-off countdown (counts while the current is below the next value)//"
    "Addr:0016H Discharge current above which the backlight turns on, 2 decimals//"
    "Addr:0017H Voltage calibration ADC value (experts only: do not change!!!)//"
    "Addr:0018H Range of the matched shunt (standard 75mV), 1 decimal//"
    "Addr:0019H Forced current zeroing (normally leave alone), 2 decimals//"
    "Addr:001AH Line-loss compensation per 1A, ***.**mV, 2 decimals//"
    "Addr:001BH Output mode: 0: HEX mode, 1: TXT mode, 2: Modbus mode//"
    "Addr:001CH Voltage and temperature limit state: high byte voltage, low byte temperature//"
    "Addr:001DH Current limit and output state: high byte current, low byte relay//"
    "Addr:001EH Second voltage, 3 decimals up to 50V, 2 decimals above 50V//"
    "Addr:001FH Second voltage upper limit, 1 decimal//"
    "Addr:0020H Second voltage lower limit, 1 decimal//"
    "Addr:0021H Second voltage calibration ADC value (experts only: do not change!!!)//"
    "Addr:0022H Charge-discharge cycles: a charge counts once its current passes -1.000A for 30 seconds";

} // namespace meter::registers
