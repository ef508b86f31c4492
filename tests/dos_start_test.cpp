// The processor and DOS version checks at the start of the .COM program
// that ZEVLIST_DOS_PROGRAM names, on the processors and DOSes that no
// emulator here can be: its first bytes are run by a small interpreter that
// knows only 8086 instructions and gives FLAGS bits 12 to 15 as an 8086
// (always set), a 286 in real mode (always clear) or a 386 (bit 15 clear,
// the others as written) does, and answers INT 21h 30h with the version
// asked for. Below a 386 or below DOS 3.0 the start must write its message
// and end with 255 (DOS 1, which has no 4Ch, through INT 20h); on a 386
// under DOS 3.0 or later it must reach the first 386 instruction with
// neither done.

#include "case_table.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

enum class Processor { i8086, i286, i386 };

struct Outcome {
    std::string message; // what INT 21h AH=09h wrote
    int status = -1; // the errorlevel of INT 21h AH=4Ch, -1 if none
    bool ended_by_int_20h = false;
    bool reached_386_code = false;
    std::string stopped_at; // why the interpreter stopped otherwise
};

// Runs the program from 0x100 until it ends, meets an instruction that the
// 8086 does not have (the operand-size prefix 66h), or one this interpreter
// does not know.
Outcome run_start(const std::string& image, Processor processor, std::uint8_t dos_major, std::uint8_t dos_minor)
{
    std::string memory(0x10000, '\0');
    memory.replace(0x100, image.size(), image);
    // The PSP's word at 2: the end of the memory DOS gave, 64 KiB on.
    memory[2] = '\0';
    memory[3] = '\x20';
    const std::uint16_t cs = 0x1000;
    std::uint16_t reg[8] = {}; // AX CX DX BX SP BP SI DI
    reg[4] = 0xfffe;
    std::uint16_t flags = 0x0002;
    bool zero = false;
    bool carry = false;
    std::uint16_t ip = 0x100;
    Outcome outcome;
    auto byte = [&](std::uint16_t at) { return static_cast<std::uint8_t>(memory[at]); };
    auto word = [&](std::uint16_t at) {
        return static_cast<std::uint16_t>(byte(at) | byte(static_cast<std::uint16_t>(at + 1)) << 8);
    };
    auto push = [&](std::uint16_t value) {
        reg[4] = static_cast<std::uint16_t>(reg[4] - 2);
        memory[reg[4]] = static_cast<char>(value & 0xff);
        memory[static_cast<std::uint16_t>(reg[4] + 1)] = static_cast<char>(value >> 8);
    };
    auto pop = [&] {
        const std::uint16_t value = word(reg[4]);
        reg[4] = static_cast<std::uint16_t>(reg[4] + 2);
        return value;
    };
    auto visible_flags = [&] {
        std::uint16_t value = static_cast<std::uint16_t>((flags & ~0x0041) | (zero ? 0x40 : 0) | (carry ? 1 : 0));
        if (processor == Processor::i8086)
            value |= 0xf000;
        else if (processor == Processor::i286)
            value &= 0x0fff;
        else
            value &= 0x7fff;
        return value;
    };
    auto logic = [&](std::uint16_t value) {
        zero = value == 0;
        carry = false;
        return value;
    };
    for (int steps = 0; steps < 1000; ++steps) {
        const std::uint8_t op = byte(ip);
        const std::uint16_t imm = word(static_cast<std::uint16_t>(ip + 1));
        if (op == 0xfc) { // cld
            ++ip;
        } else if (op == 0x9c) { // pushf
            push(visible_flags());
            ++ip;
        } else if (op == 0x9d) { // popf
            flags = pop();
            zero = (flags & 0x40) != 0;
            carry = (flags & 1) != 0;
            ++ip;
        } else if (op >= 0x50 && op <= 0x57) {
            push(reg[op - 0x50]);
            ++ip;
        } else if (op >= 0x58 && op <= 0x5f) {
            reg[op - 0x58] = pop();
            ++ip;
        } else if ((op == 0x89 || op == 0x29) && (byte(static_cast<std::uint16_t>(ip + 1)) & 0xc0) == 0xc0) {
            const std::uint8_t modrm = byte(static_cast<std::uint16_t>(ip + 1));
            const std::uint16_t source = reg[modrm >> 3 & 7];
            std::uint16_t& target = reg[modrm & 7];
            if (op == 0x89) {
                target = source;
            } else {
                carry = target < source;
                target = static_cast<std::uint16_t>(target - source);
                zero = target == 0;
            }
            ip = static_cast<std::uint16_t>(ip + 2);
        } else if (op == 0x8c && byte(static_cast<std::uint16_t>(ip + 1)) == 0xcb) { // mov bx, cs
            reg[3] = cs;
            ip = static_cast<std::uint16_t>(ip + 2);
        } else if (op == 0xa1) { // mov ax, [imm]
            reg[0] = word(imm);
            ip = static_cast<std::uint16_t>(ip + 3);
        } else if (op == 0x25 || op == 0x0d || op == 0xa9 || op == 0x3d) {
            if (op == 0x25)
                reg[0] = logic(reg[0] & imm);
            else if (op == 0x0d)
                reg[0] = logic(reg[0] | imm);
            else if (op == 0xa9)
                logic(reg[0] & imm);
            else {
                zero = reg[0] == imm;
                carry = reg[0] < imm;
            }
            ip = static_cast<std::uint16_t>(ip + 3);
        } else if (op >= 0xb8 && op <= 0xbf) {
            reg[op - 0xb8] = imm;
            ip = static_cast<std::uint16_t>(ip + 3);
        } else if (op == 0xb4) { // mov ah, imm8
            reg[0] = static_cast<std::uint16_t>((reg[0] & 0xff) | (imm & 0xff) << 8);
            ip = static_cast<std::uint16_t>(ip + 2);
        } else if (op == 0x3c) { // cmp al, imm8
            zero = (reg[0] & 0xff) == (imm & 0xff);
            carry = (reg[0] & 0xff) < (imm & 0xff);
            ip = static_cast<std::uint16_t>(ip + 2);
        } else if (op == 0x74 || op == 0x75 || op == 0x73 || op == 0x72) {
            const bool taken = op == 0x74 ? zero : op == 0x75 ? !zero : op == 0x73 ? !carry : carry;
            const auto offset = static_cast<std::int8_t>(imm & 0xff);
            ip = static_cast<std::uint16_t>(ip + 2 + (taken ? offset : 0));
        } else if (op == 0xcd && (imm & 0xff) == 0x21) {
            const std::uint8_t function = static_cast<std::uint8_t>(reg[0] >> 8);
            if (function == 0x09) {
                for (std::uint16_t at = reg[2]; byte(at) != '$'; ++at)
                    outcome.message += static_cast<char>(byte(at));
            } else if (function == 0x30) {
                // DOS 1 does not know the call and leaves AL at 0.
                reg[0] = dos_major < 2 ? 0 : static_cast<std::uint16_t>(dos_minor << 8 | dos_major);
            } else if (function == 0x4c && dos_major < 2) {
                reg[0] &= 0xff00;
            } else if (function == 0x4c) {
                outcome.status = reg[0] & 0xff;
                return outcome;
            } else {
                outcome.stopped_at = "INT 21h function " + std::to_string(function);
                return outcome;
            }
            ip = static_cast<std::uint16_t>(ip + 2);
        } else if (op == 0xcd && (imm & 0xff) == 0x20) {
            outcome.ended_by_int_20h = true;
            return outcome;
        } else if (op == 0x66) {
            outcome.reached_386_code = true;
            return outcome;
        } else {
            outcome.stopped_at = "opcode " + std::to_string(op) + " at " + std::to_string(ip);
            return outcome;
        }
    }
    outcome.stopped_at = "no end after 1000 steps";
    return outcome;
}

struct StartCase {
    const char* name = "";
    Processor processor = Processor::i386;
    std::uint8_t dos_major = 6;
    std::uint8_t dos_minor = 22;
    const char* message = ""; // the message expected, or none: it starts
};

class DosStartTest : public testing::TestWithParam<StartCase> { };

constexpr char NOT_386[] = "zevlist needs a 386 or later\r\n";
constexpr char OLD_DOS[] = "zevlist needs DOS 3.0 or later\r\n";

TEST_P(DosStartTest, RefusesBelowA386OrDos3InItsOwnWords)
{
    const char* program = std::getenv("ZEVLIST_DOS_PROGRAM");
    if (program == nullptr)
        GTEST_SKIP() << "ZEVLIST_DOS_PROGRAM names no DOS build";
    const StartCase& c = GetParam();
    const Outcome outcome = run_start(read_file(program), c.processor, c.dos_major, c.dos_minor);
    EXPECT_EQ(outcome.stopped_at, "");
    EXPECT_EQ(outcome.message, c.message);
    const bool refused = std::string(c.message) != "";
    EXPECT_EQ(outcome.reached_386_code, !refused);
    // DOS 1 has no errorlevel: it ends through INT 20h.
    EXPECT_EQ(outcome.status, refused && c.dos_major >= 2 ? 255 : -1);
    EXPECT_EQ(outcome.ended_by_int_20h, refused && c.dos_major < 2);
}

INSTANTIATE_TEST_SUITE_P(Dos, DosStartTest,
    testing::Values(StartCase {.name = "i8086", .processor = Processor::i8086, .message = NOT_386},
        StartCase {.name = "i286", .processor = Processor::i286, .message = NOT_386},
        StartCase {.name = "i386", .processor = Processor::i386},
        // The processor is told first, on any DOS.
        StartCase {
            .name = "i286_on_dos_2", .processor = Processor::i286, .dos_major = 2, .dos_minor = 11, .message = NOT_386},
        StartCase {.name = "dos_1", .dos_major = 1, .dos_minor = 0, .message = OLD_DOS},
        StartCase {.name = "dos_2_11", .dos_major = 2, .dos_minor = 11, .message = OLD_DOS},
        StartCase {.name = "dos_3_0", .dos_major = 3, .dos_minor = 0},
        StartCase {.name = "dos_4_0", .dos_major = 4, .dos_minor = 0},
        // OS/2's DOS boxes say 10 and 20.
        StartCase {.name = "os2_dos_box", .dos_major = 20, .dos_minor = 0}),
    CaseName {});

} // namespace
