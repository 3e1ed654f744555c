/*
 * Feeds replies to a RegisterDecoder and reads the result back from a MemoryTable, one row per
 * register: padded value, scaled text with unit, the two bytes in hex, address and remark.
 * Register 2 carries the decimal places of rows 3, 4 and 30 and the sign of the current; the
 * decoder stores those decimals in the catalogue, which is therefore both its input and its
 * output. Whole replies enter through decodeReply, runs of registers through decodeRegisters, and
 * retranslate rewrites the words without a new reply. Many tests compare a used decoder with a
 * fresh one, since nothing of earlier replies may linger in the rows a new one covers.
 */
#include "registers/register_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "reply_pieces.h"

using namespace meter::registers;

namespace {

// One expected cell. The row is the register address; columns 0 to 4 are the five-digit value, the
// scaled text, the hex bytes, the address and the remark.
struct Cell {
    int row, column;
    std::string text;
};

// An expected catalogue entry. Its number is one above the register address, so {4, "3"} speaks of
// register 3, the voltage.
struct Decimals {
    int b;
    std::string text;
};

// One reply and the few cells worth checking after it. The decimals default to an empty list, so a
// case that does not care about the catalogue can leave them out.
struct DecodeCase {
    const char* what;
    RegisterValues registers;
    std::vector<Cell> cells;
    std::vector<Decimals> decimals = {};
};

// A catalogue at its design-time values, an empty table, and the decoder
// between them, as the window has them before the first reply.
struct Decoding {
    // Without the defaults the catalogue would answer with empty units, decimals and remarks, and
    // the expected texts could not appear.
    Decoding() { catalogue.loadDefaults(); }
    // The registers travel as a complete reply, framing included, so decodeReply finds the number
    // of pieces it expects.
    void decode(const RegisterValues& registers, int address = 1) { decoder.decodeReply(replyPieces(address, registers)); }

    // Members are built in the order they are declared. The decoder is constructed from the other
    // two and works on them, so it has to stay last.
    RegisterCatalogue catalogue;
    MemoryTable table;
    RegisterDecoder decoder{catalogue, table};
};

// The value 4096 marks a temperature as negative: 4331 leaves 235 and reads -23.5℃, 4096 leaves
// zero and reads -0.0℃, while 4095 is still +409.5℃. Times divide by 60: 65535 is 1092 minutes and
// 15 seconds. Zeroing shows hundredths counted from 100, so 30 gives -0.70A and 130 gives +0.30A;
// 100 itself takes the minus sign. Rows without decimals keep the padding of column 0, as in
// 00567Wh.
TEST(RegisterDecoder, RowsShowTheirRegisters)
{
    // Spelled out here, so that row 0 is held against a literal text and not against whatever the
    // catalogue returns.
    const std::string remark0 = "地址:0000H 本设备地址ID号";
    // In the high byte of the decimal word the low nibble holds the voltage decimals (row 3) and
    // the high nibble those of the second voltage (row 30). The low byte holds the current
    // decimals (row 4), plus 16 for a negative current: 0x13 is 19, so a minus sign and 3 decimals
    // turn 1234 into -1.234A. 0xFF leaves 255 - 16 = 239, which goes into the catalogue but leaves
    // column 1 empty.
    const std::vector<DecodeCase> cases = {
        {"register 0x0000 = 1",
         registersWith({{0, 1}}),
         {{0, 0, "00001"}, {0, 1, "00001"}, {0, 2, "0x00 0x01"}, {0, 3, "0x0000"}, {0, 4, remark0}}},
        {"bytes 0x0A 0x05 in row 10",
         registersWith({{10, 0x0A05}}),
         {{10, 0, "02565"}, {10, 1, "256.5V"}, {10, 2, "0x0A 0x05"}, {10, 3, "0x000A"}}},
        {"the largest value",
         registersWith({{9, 65535}}),
         {{9, 0, "65535"}, {9, 1, "6553.5Ah"}, {9, 2, "0xFF 0xFF"}, {9, 3, "0x0009"}}},
        {"addresses around 16 and the last",
         registersWith({}),
         {{15, 3, "0x000F"}, {16, 3, "0x0010"}, {34, 3, "0x0022"}}},
        {"plain rows with their units",
         registersWith({{7, 1234}, {8, 567}, {23, 1234}}),
         {{11, 1, "0.00%"}, {34, 1, "00000次"}, {23, 1, "01234"}, {7, 1, "123.4Ah"}, {8, 1, "00567Wh"}}},

        {"decimal word 0x0303",
         registersWith({{2, 0x0303}, {3, 12345}, {4, 1234}, {30, 4321}}),
         {{3, 1, "12.345V"}, {4, 1, "1.234A"}, {30, 1, "04321V"}, {2, 1, "00771"}},
         {{4, "3"}, {5, "3"}, {31, "0"}}},
        {"decimal word 0x3303",
         registersWith({{2, 0x3303}, {30, 2345}}),
         {{30, 1, "2.345V"}},
         {{31, "3"}}},
        {"current sign in the low byte",
         registersWith({{2, 0x0013}, {4, 1234}}),
         {{4, 1, "-1.234A"}},
         {{5, "3"}}},
        {"negative current with no decimals",
         registersWith({{2, 0x0010}, {4, 25}}),
         {{4, 0, "00025"}, {4, 1, "-00025A"}},
         {{5, "0"}}},
        {"voltage decimals the table cannot show",
         registersWith({{2, 0x0400}, {3, 12345}}),
         {{3, 0, "12345"}, {3, 1, ""}, {3, 2, "0x30 0x39"}, {3, 3, "0x0003"},
          {3, 4, "地址:0003H 当前电压值50V以内3位小数，超过50V切换为2位小数"}},
         {{4, "4"}}},
        {"current decimals the table cannot show",
         registersWith({{2, 0x00FF}, {4, 5}}),
         {{4, 0, "00005"}, {4, 1, ""}, {4, 2, "0x00 0x05"}},
         {{5, "239"}}},

        {"temperatures at the sign flag",
         registersWith({{5, 4096}, {6, 4095}}),
         {{5, 0, "04096"}, {5, 1, "-0.0℃"}, {6, 0, "04095"}, {6, 1, "+409.5℃"}}},
        {"temperatures either side of zero",
         registersWith({{5, 235}, {6, 4331}}),
         {{5, 1, "+23.5℃"}, {6, 1, "-23.5℃"}, {6, 0, "04331"}}},
        {"times in minutes and seconds",
         registersWith({{20, 60}, {21, 59}}),
         {{20, 0, "00060"}, {20, 1, "1分0秒"}, {21, 1, "0分59秒"}}},
        {"more times",
         registersWith({{20, 0}, {21, 125}}),
         {{20, 1, "0分0秒"}, {21, 1, "2分5秒"}, {21, 0, "00125"}}},
        {"longest time", registersWith({{20, 65535}}), {{20, 1, "1092分15秒"}}},
        {"shunt range", registersWith({{24, 500}}), {{24, 1, "75mV50.0A"}}},
        {"line-loss compensation", registersWith({{26, 150}}), {{26, 1, "1A+1.50mV"}}},

        // Forced current zeroing counts from 100.
        {"zeroing 30", registersWith({{25, 30}}), {{25, 0, "00030"}, {25, 1, "-0.70A"}}},
        {"zeroing 100", registersWith({{25, 100}}), {{25, 0, "00100"}, {25, 1, "-0.00A"}}},
        {"zeroing 0", registersWith({{25, 0}}), {{25, 1, "-1.00A"}}},
        {"zeroing 101", registersWith({{25, 101}}), {{25, 1, "+0.01A"}}},
        {"zeroing 130", registersWith({{25, 130}}), {{25, 1, "+0.30A"}}},
        {"zeroing 200", registersWith({{25, 200}}), {{25, 0, "00200"}, {25, 1, "+1.00A"}}},
    };

    // A decode changes the catalogue, so a decoding shared between cases would carry the decimals
    // of one into the next.
    for (const auto& c : cases) {
        Decoding decoding;
        decoding.decode(c.registers);
        // ASSERT ends the test on a wrong row count; missing rows read as empty texts and would
        // bury the cause under cell failures.
        ASSERT_EQ(decoding.table.rowCount(), 35) << c.what;
        for (const auto& cell : c.cells)
            EXPECT_EQ(decoding.table.cellText(cell.row, cell.column), cell.text)
                << c.what << ": cell (" << cell.row << ", " << cell.column << ")";
        // The decimals are stored even when the table cannot show them, so an empty column 1 goes
        // with "4" or "239" here.
        for (const auto& entry : c.decimals)
            EXPECT_EQ(decoding.catalogue.decimalsOf(entry.b), entry.text) << c.what << ": decimals " << entry.b;
    }
}

TEST(RegisterDecoder, EveryRowCarriesItsAddressAndRemark)
{
    Decoding decoding;
    RegisterValues registers{};
    // The values also differ from row to row, so a swapped or repeated row is noticed.
    for (std::size_t k = 0; k < registers.size(); ++k)
        registers[k] = static_cast<std::uint16_t>(10000 + k); // five digits: no padding
    // Register 2 receives 10002, which is 0x2712 and asks for 7 voltage decimals. Column 1 is
    // therefore no use here; the loop looks at columns 0, 3 and 4.
    decoding.decode(registers);

    ASSERT_EQ(decoding.table.rowCount(), 35);
    for (int d = 0; d < 35; ++d) {
        char address[8];
        std::snprintf(address, sizeof address, "0x%04X", d);
        EXPECT_EQ(decoding.table.cellText(d, 0), std::to_string(10000 + d)) << "row " << d;
        EXPECT_EQ(decoding.table.cellText(d, 3), address) << "row " << d;
        EXPECT_EQ(decoding.table.cellText(d, 4), decoding.catalogue.remarkOf(d + 1)) << "row " << d;
    }
}

TEST(RegisterDecoder, EachReplyRendersWithItsOwnDecimalPlaces)
{
    Decoding decoding;
    // Both replies carry the same voltage, current and second voltage. Only the decimal word
    // differs, so a change in column 1 has to come from it.
    decoding.decode(registersWith({{2, 0x0303}, {3, 12345}, {4, 1234}, {30, 4321}}));
    EXPECT_EQ(decoding.table.cellText(3, 1), "12.345V");
    EXPECT_EQ(decoding.table.cellText(4, 1), "1.234A");
    EXPECT_EQ(decoding.table.cellText(30, 1), "04321V");

    // 0x32 0x12: voltage 2 decimals, second voltage 3, current negative with 2.
    decoding.decode(registersWith({{2, 0x3212}, {3, 12345}, {4, 1234}, {30, 4321}}));
    EXPECT_EQ(decoding.table.cellText(3, 1), "123.45V");
    EXPECT_EQ(decoding.table.cellText(4, 1), "-12.34A");
    EXPECT_EQ(decoding.table.cellText(30, 1), "4.321V");
    // Entries 4, 5 and 31 belong to registers 3, 4 and 30. For the current, 0x12 is 18, and 18 -
    // 16 leaves 2.
    EXPECT_EQ(decoding.catalogue.decimalsOf(4), "2");
    EXPECT_EQ(decoding.catalogue.decimalsOf(5), "2");
    EXPECT_EQ(decoding.catalogue.decimalsOf(31), "3");
    EXPECT_EQ(decoding.catalogue.decimalsOf(3), "0"); // the other entries stay as loaded
}

TEST(RegisterDecoder, LaterRepliesReplaceTheRowsInPlace)
{
    const RegisterValues first = registersWith({{0, 1}, {2, 0x0303}, {3, 12345}, {5, 4331}, {20, 125}, {34, 7}});
    // Registers 5, 20 and 34 fall back to zero and 25 gets a value, so a row left over from the
    // first reply would show up in the comparison.
    const RegisterValues second = registersWith({{0, 2}, {2, 0x0212}, {3, 5432}, {4, 99}, {25, 150}});

    Decoding twice;
    twice.decode(first);
    twice.decode(second);
    Decoding once;
    once.decode(second);

    // Still 35 and not 70: the second reply rewrites the rows instead of adding new ones.
    EXPECT_EQ(twice.table.rowCount(), 35);
    EXPECT_EQ(twice.table.cellText(0, 0), "00002");
    EXPECT_TRUE(twice.table == once.table) << "a second decode leaves traces of the first";
}

TEST(RegisterDecoder, FramingFieldsAreNotChecked)
{
    const RegisterValues registers = registersWith({{0, 1}, {2, 0x0303}, {3, 12345}, {4, 1234}, {5, 235}});
    Decoding correct;
    correct.decode(registers);

    // Another slave's address, a wrong function code and byte count, a broken CRC.
    TextList pieces = replyPieces(9, registers);
    // A reply has 75 pieces: address, function code, byte count, 70 register bytes from index 3,
    // and the CRC at 73 and 74. The decoder takes the register bytes by position, so these changes
    // must not reach a single cell.
    pieces[1] = "4";
    pieces[2] = "0";
    pieces[73] = "0";
    pieces[74] = "0";
    Decoding foreign;
    foreign.decoder.decodeReply(pieces);

    EXPECT_EQ(foreign.table.rowCount(), 35);
    EXPECT_EQ(foreign.table.cellText(3, 1), "12.345V");
    EXPECT_TRUE(foreign.table == correct.table);
}

TEST(RegisterDecoder, EnglishChangesTheWordsOnly)
{
    const RegisterValues registers =
        registersWith({{2, 0x0303}, {3, 12345}, {5, 4331}, {20, 125}, {21, 65535}, {34, 7}});
    Decoding chinese;
    chinese.decode(registers);
    Decoding english;
    // The language is set before the decode here, so the words come out in English at once, with
    // no retranslate.
    english.catalogue.setLanguage(TextLanguage::English);
    english.decode(registers);

    EXPECT_EQ(english.table.cellText(20, 1), "2min5s");
    EXPECT_EQ(english.table.cellText(21, 1), "1092min15s");
    // The English counter unit stands apart from the digits by a space; the Chinese one follows
    // them directly.
    EXPECT_EQ(english.table.cellText(34, 1), "00007 cyc");
    EXPECT_EQ(english.table.cellText(3, 1), "12.345V");
    EXPECT_EQ(english.table.cellText(5, 1), "-23.5℃");
    EXPECT_EQ(english.table.cellText(3, 4), "Addr:0003H Voltage now, 3 decimals up to 50V, 2 decimals above 50V");
    // Columns 0, 2 and 3 hold digits and hex and no words, so they must match in both languages.
    for (int d = 0; d < 35; ++d)
        for (int column : {0, 2, 3})
            EXPECT_EQ(english.table.cellText(d, column), chinese.table.cellText(d, column))
                << "cell (" << d << ", " << column << ")";
}

TEST(RegisterDecoder, RetranslateRewritesTheWordsOfTheLastReply)
{
    Decoding decoding;
    decoding.decoder.retranslate(); // nothing decoded yet: nothing to write
    EXPECT_EQ(decoding.table.rowCount(), 0);

    decoding.decode(registersWith({{2, 0x0212}, {3, 5432}, {4, 99}, {20, 125}, {34, 7}}));
    // A copy, not a reference: it keeps the Chinese texts while the decoder goes on writing to the
    // table.
    const MemoryTable chineseTable = decoding.table;
    decoding.table.setCellText(7, 0, "123"); // the operator is typing here

    decoding.catalogue.setLanguage(TextLanguage::English);
    // retranslate gets no reply, so it works from the values the decoder kept of the last one. It
    // must leave column 0 alone, or the text being typed there would be lost.
    decoding.decoder.retranslate();
    Decoding english;
    english.catalogue.setLanguage(TextLanguage::English);
    english.decode(registersWith({{2, 0x0212}, {3, 5432}, {4, 99}, {20, 125}, {34, 7}}));
    for (int d = 0; d < 35; ++d)
        for (int column : {1, 4})
            EXPECT_EQ(decoding.table.cellText(d, column), english.table.cellText(d, column))
                << "cell (" << d << ", " << column << ")";
    EXPECT_EQ(decoding.table.cellText(7, 0), "123");
    EXPECT_EQ(decoding.table.cellText(4, 1), "-0.99A"); // the reply's own decimals, not the defaults

    decoding.catalogue.setLanguage(TextLanguage::Chinese);
    decoding.decoder.retranslate();
    // The typed "123" survived both language changes, so the original caption has to be put back
    // before whole tables can be compared.
    decoding.table.setCellText(7, 0, chineseTable.cellText(7, 0));
    EXPECT_TRUE(decoding.table == chineseTable) << "back in Chinese, the table is not the one it was";
}

TEST(RegisterDecoder, FewerThanAReplysPiecesChangeNothing)
{
    Decoding decoding;
    TextList pieces = replyPieces(1, registersWith({{0, 1}}));
    // 74 pieces instead of 75: the reply is dropped as a whole, not decoded as far as it goes.
    pieces.pop_back();
    decoding.decoder.decodeReply(pieces);
    EXPECT_EQ(decoding.table.rowCount(), 0);
    // The decimal word of this reply is 0 and would have set the entry to "0", so the default "2"
    // proves that the catalogue was left alone as well.
    EXPECT_EQ(decoding.catalogue.decimalsOf(4), "2");
}

} // namespace

namespace {

// Copies count registers starting at address first. The caller has to keep first + count within
// the 35 of the array.
std::vector<std::uint16_t> valuesFrom(const RegisterValues& registers, int first, int count)
{
    return {registers.begin() + first, registers.begin() + first + count};
}

/// The rows whose texts differ between two tables, the longer one's extra rows too.
std::vector<int> changedRows(const MemoryTable& a, const MemoryTable& b)
{
    std::vector<int> rows;
    // A missing row reads as empty texts, just like a blank one, so the cell comparison alone
    // would overlook an extra blank row; the row counts are tested for that reason.
    for (int row = 0; row < std::max(a.rowCount(), b.rowCount()); ++row)
        for (int column = 0; column < RegisterTable::kColumns; ++column)
            if (a.cellText(row, column) != b.cellText(row, column) || row >= a.rowCount() || row >= b.rowCount()) {
                rows.push_back(row);
                // One differing column is enough. Leaving the loop here lists a row once, in
                // ascending order, so the result can be compared with a literal list.
                break;
            }
    return rows;
}

} // namespace

TEST(RegisterDecoder, PartOfTheRegistersChangesOnlyTheirRows)
{
    const RegisterValues whole = registersWith({{0, 1}, {2, 0x0303}, {3, 12345}, {4, 1234}, {5, 235}, {7, 500}});
    const RegisterValues later = registersWith({{2, 0x0202}, {3, 2400}, {4, 150}, {5, 240}, {6, 99}, {7, 480},
                                                {8, 77}, {9, 1000}, {31, 120}, {34, 9}});
    // The third case moves the decimal word from 0x0303 to 0x0202, which alters the current's
    // decimals too. Row 4 is not in that part, so its text has to stay as it was.
    const struct {
        const char* name;
        int first, count;
        // The rows whose texts must differ, not the rows delivered: from 31 on, four registers
        // arrive, but 32 and 33 are zero before and after.
        std::vector<int> changed;
    } cases[] = {
        {"registers 3 to 8", 3, 6, {3, 4, 5, 6, 7, 8}},
        {"register 0x000C alone, as a write's echo tells it", 9, 1, {9}},
        {"the decimal word and the voltage", 2, 2, {2, 3}},
        {"past the last register", 31, 10, {31, 34}},
        {"all 35", 0, 35, {0, 2, 3, 4, 5, 6, 7, 8, 9, 31, 34}},
    };
    for (const auto& c : cases) {
        Decoding decoding;
        decoding.decode(whole);
        const MemoryTable before = decoding.table;
        // Ten registers from 31 would run past the array; min(10, 35 - 31) leaves 4.
        const int count = std::min(c.count, 35 - c.first);
        decoding.decoder.decodeRegisters(c.first, valuesFrom(later, c.first, count));
        EXPECT_EQ(changedRows(before, decoding.table), c.changed) << c.name;
        EXPECT_EQ(decoding.table.rowCount(), 35) << c.name;
    }
}

TEST(RegisterDecoder, PartOfTheRegistersReadsAsTheWholeReplyDoes)
{
    // Each row the part holds comes out as a whole reply with the same
    // values shows it, the decimal word included when the part has it.
    const RegisterValues values = registersWith({{2, 0x0313}, {3, 12345}, {4, 1234}, {5, 0x8010}, {30, 4321}});
    Decoding whole;
    whole.decode(values);
    // These parts all include register 2 and so bring their own decimal word. The last one runs
    // from 2 to 30 and just reaches the second voltage.
    for (const auto& [first, count] : std::vector<std::pair<int, int>>{{0, 35}, {2, 3}, {2, 29}}) {
        Decoding part;
        part.decoder.decodeRegisters(first, valuesFrom(values, first, count));
        // Rows before the first register of the part have no values yet, so the comparison starts
        // at the part itself.
        for (int row = first; row < first + count; ++row)
            for (int column = 0; column < RegisterTable::kColumns; ++column)
                EXPECT_EQ(part.table.cellText(row, column), whole.table.cellText(row, column))
                    << first << "+" << count << ": row " << row << ", column " << column;
    }

    // A part without the decimal word keeps the decimals the last one set.
    Decoding later;
    later.decode(values);
    // The word 0x0313 of the whole reply still applies: 3 decimals for the voltage, and a minus
    // sign with 3 decimals for the current, so 150 reads -0.150A.
    later.decoder.decodeRegisters(3, valuesFrom(registersWith({{3, 2400}, {4, 150}}), 3, 2));
    EXPECT_EQ(later.table.cellText(3, 1), "2.400V");
    EXPECT_EQ(later.table.cellText(4, 1), "-0.150A");
}

TEST(RegisterDecoder, RowsNotYetToldShowTheirAddressAndRemarkOnly)
{
    Decoding decoding;
    decoding.decoder.decodeRegisters(3, valuesFrom(registersWith({{3, 1200}}), 3, 6));
    // Six registers from address 3 end at 8. Rows 0 to 2 are created as well, because a row's
    // number has to equal its register address.
    ASSERT_EQ(decoding.table.rowCount(), 9);
    for (int row : {0, 1, 2}) {
        for (int column : {0, 1, 2})
            EXPECT_EQ(decoding.table.cellText(row, column), "") << row;
        EXPECT_EQ(decoding.table.cellText(row, 3), "0x000" + std::to_string(row));
        EXPECT_EQ(decoding.table.cellText(row, 4), decoding.catalogue.remarkOf(row + 1));
    }
    EXPECT_EQ(decoding.table.cellText(3, 1), "12.00V"); // the catalogue's decimals: no word yet

    // In another language the remarks follow, the rows not told stay blank.
    decoding.catalogue.setLanguage(TextLanguage::English);
    decoding.decoder.retranslate();
    EXPECT_EQ(decoding.table.cellText(0, 4), decoding.catalogue.remarkOf(1));
    // Shows that the remark really changed: the line above would also pass if table and catalogue
    // had both stayed Chinese.
    EXPECT_NE(decoding.table.cellText(0, 4), RegisterCatalogue::defaults().remarkOf(1));
    EXPECT_EQ(decoding.table.cellText(0, 1), "");
    EXPECT_EQ(decoding.table.cellText(3, 1), "12.00V");
}

// A decoder that keeps rows whose registers did not move must still show
// exactly what a fresh one shows for the same reply, whatever came before:
// a register that moves after many still replies, the decimal word moving
// under rows whose own bytes stay, another meter's reply, a language switch.
TEST(RegisterDecoder, RepliesAfterStillOnesShowWhatAFreshDecodeShows)
{
    // The defaults stand for the usual step, a reply from the first meter in Chinese, so the list
    // below spells out only what departs from it.
    struct Step {
        const char* what;
        RegisterValues registers;
        int address = 1;
        TextLanguage language = TextLanguage::Chinese;
    };
    const RegisterValues still = registersWith({{0, 1}, {2, 0x0212}, {3, 5432}, {4, 99}, {5, 235}, {20, 125}});
    RegisterValues voltageMoved = still;
    voltageMoved[3] = 5433;
    RegisterValues wordMoved = voltageMoved;
    wordMoved[2] = 0x0303; // rows 3, 4 and 30 read other decimals, their bytes the same
    RegisterValues lastMoved = wordMoved;
    lastMoved[34] = 9;
    // The decimal word and the voltage equal those of the step before, while other rows move, so
    // rows that stay and rows that change meet in one reply.
    const RegisterValues otherMeter = registersWith({{0, 2}, {2, 0x0303}, {3, 5433}, {4, 1234}, {8, 77}});
    // The order matters, since each step is judged against what the one before left. Repeated
    // replies come first, so that the decoder has unchanged rows to keep; the first English step
    // then moves no register, and the words must change all the same.
    const std::vector<Step> steps = {
        {"the first reply", still},
        {"the same again", still},
        {"the same again", still},
        {"the voltage moves", voltageMoved},
        {"the decimal word moves", wordMoved},
        {"the last register moves", lastMoved},
        {"another meter", otherMeter, 2},
        {"back to the first meter", lastMoved},
        {"in English, nothing moved", lastMoved, 1, TextLanguage::English},
        {"in English, the voltage moves back", wordMoved, 1, TextLanguage::English},
        {"in Chinese again", wordMoved},
    };

    Decoding running;
    for (const Step& step : steps) {
        // Setting the language only when it differs means that a repeated reply meets an untouched
        // catalogue. No retranslate follows the switch: the next decode has to pick up the new
        // language by itself.
        if (running.catalogue.language() != step.language)
            running.catalogue.setLanguage(step.language);
        running.decode(step.registers, step.address);
        // The fresh decoder has no earlier rows to keep, so it renders the whole reply and serves
        // as the reference.
        Decoding fresh;
        fresh.catalogue.setLanguage(step.language);
        fresh.decode(step.registers, step.address);
        ASSERT_EQ(running.table.rowCount(), 35) << step.what;
        for (int d = 0; d < 35; ++d)
            for (int column = 0; column < RegisterTable::kColumns; ++column)
                EXPECT_EQ(running.table.cellText(d, column), fresh.table.cellText(d, column))
                    << step.what << ": cell (" << d << ", " << column << ")";
    }
}

// The catalogue's own decimals stand behind a row until a reply sets them;
// changing them must show on the next reply even though no byte moved.
TEST(RegisterDecoder, AChangedCatalogueRedoesRowsWhoseBytesStayed)
{
    const RegisterValues registers = registersWith({{7, 1234}, {9, 4321}});
    Decoding decoding;
    decoding.decode(registers);
    EXPECT_EQ(decoding.table.cellText(7, 1), "123.4Ah");

    // Entry 8 belongs to register 7, whose decimals the reply's word does not set, so the
    // catalogue alone decides: 1234 reads 123.4 with one decimal and 12.34 with two.
    decoding.catalogue.setDecimals(8, "2");
    decoding.decode(registers);
    EXPECT_EQ(decoding.table.cellText(7, 1), "12.34Ah");

    // Loading the defaults is a change too: the row has to return to one decimal although the same
    // bytes arrive a third time.
    decoding.catalogue.loadDefaults();
    decoding.decode(registers);
    EXPECT_EQ(decoding.table.cellText(7, 1), "123.4Ah");
}
