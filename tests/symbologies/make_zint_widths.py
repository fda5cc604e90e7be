#!/usr/bin/env python3
"""Makes zint_widths.inc: width strings of real symbols, as the scan engine
would hand them over, with the text each must decode to.

Run by hand (needs Debian's zint); the output is committed:
    python3 tests/symbologies/make_zint_widths.py > tests/symbologies/zint_widths.inc

zint --dump prints the modules of a linear symbol as hex digits.  Module
symbologies keep their run lengths in modules; for two-width symbologies the
narrowest run is '1' and every wider run '2'.  EAN/UPC add-ons are split off
at the quiet gap and listed as symbols of their own.
"""
import subprocess
import sys

# (label, zint arguments, symbology bit, expected text, check flag, width kind)
CASES = [
    ("industry_12348", ["-b", "7", "-d", "12348"], 0x1, "12348", 1, "two"),
    ("industry_12345_wrong_check", ["-b", "7", "-d", "12345"], 0x1, "12345", 0, "two"),
    ("industry_single_0", ["-b", "7", "-d", "0"], 0x1, "0", 1, "two"),
    ("industry_single_5", ["-b", "7", "-d", "5"], 0x1, "5", 0, "two"),
    ("interleaved_1236", ["-b", "3", "-d", "1236"], 0x2, "1236", 1, "two"),
    ("interleaved_1234_wrong_check", ["-b", "3", "-d", "1234"], 0x2, "1234", 0, "two"),
    ("interleaved_long", ["-b", "3", "-d", "98765432109876543210"], 0x2, "98765432109876543210", 1, "two"),
    ("iata_12342", ["-b", "4", "-d", "12342"], 0x4, "12342", 0, "two"),
    ("iata_12340_wrong_check", ["-b", "4", "-d", "12340"], 0x4, "12340", 0, "two"),
    ("matrix_12342", ["-b", "2", "-d", "12342"], 0x40, "12342", 0, "two"),
    ("matrix_12345_wrong_check", ["-b", "2", "-d", "12345"], 0x40, "12345", 0, "two"),
    # Check digits added by zint (--vers=1): the standard modulo-10 check,
    # for both parities of the data length; the texts are zint's own.
    ("industry_check_1234", ["-b", "7", "--vers=1", "-d", "1234"], 0x1, "12348", 1, "two"),
    ("industry_check_12345", ["-b", "7", "--vers=1", "-d", "12345"], 0x1, "123457", 1, "two"),
    ("interleaved_check_1234567", ["-b", "3", "--vers=1", "-d", "1234567"], 0x2, "12345670", 1, "two"),
    ("interleaved_check_12345", ["-b", "3", "--vers=1", "-d", "12345"], 0x2, "123457", 1, "two"),
    ("itf14_01234567890128", ["-b", "89", "-d", "0123456789012"], 0x2, "01234567890128", 1, "two"),
    ("iata_check_1234", ["-b", "4", "--vers=1", "-d", "1234"], 0x4, "12348", 1, "two"),
    ("iata_check_12345", ["-b", "4", "--vers=1", "-d", "12345"], 0x4, "123457", 1, "two"),
    ("matrix_check_1234", ["-b", "2", "--vers=1", "-d", "1234"], 0x40, "12348", 1, "two"),
    ("matrix_check_12345", ["-b", "2", "--vers=1", "-d", "12345"], 0x40, "123457", 1, "two"),
    # The postal Leitcode and Identcode, Interleaved 2/5 with weights 4 and 9.
    ("leitcode_21321032420134", ["-b", "21", "-d", "2132103242013"], 0x2, "21321032420134", 1, "two"),
    ("identcode_563102430313", ["-b", "22", "-d", "56310243031"], 0x2, "563102430313", 1, "two"),
    ("datalogic_1234", ["-b", "6", "-d", "1234"], 0x8, "1234", 1, "two"),
    ("code39_AB_no_check", ["-b", "8", "-d", "AB"], 0x100, "AB", 0, "two"),
    ("code39_AB_check", ["-b", "8", "--vers=1", "-d", "AB"], 0x100, "ABL", 1, "two"),
    ("code39_all_characters", ["-b", "8", "--vers=1", "-d", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"],
     0x100, None, 1, "two"),
    ("code32_12345678", ["-b", "129", "-d", "12345678"], 0x100, None, None, "two"),
    ("codabar_A12345B", ["-b", "18", "-d", "A12345B"], 0x200, "12345", 1, "two"),
    ("codabar_A_all_D", ["-b", "18", "-d", "A0123456789-$:/.+D"], 0x200, "0123456789-$:/.+", 1, "two"),
    ("code93_TEST93", ["-b", "25", "-d", "TEST93"], 0x400, None, 1, "module"),
    ("code93_all_characters", ["-b", "25", "-d", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"], 0x400, None, 1,
     "module"),
    ("code128_Hello", ["-b", "20", "-d", "Hello"], 0x800, "Hello", 1, "module"),
    ("code128_digits", ["-b", "20", "-d", "12345678"], 0x800, "12345678", 1, "module"),
    ("code128_mixed", ["-b", "20", "-d", "AB12345678cd"], 0x800, "AB12345678cd", 1, "module"),
    ("code128_set_a_control", ["-b", "20", "--esc", "-d", "\\tAB"], 0x800, " AB", 1, "module"),
    ("code128_grave", ["-b", "20", "-d", "`x`"], 0x800, "`x`", 1, "module"),
    ("gs1_128", ["-b", "16", "-d", "[01]12345678901231"], 0x40000, "0112345678901231", 1, "module"),
    ("ean13_4006381333931", ["-b", "13", "-d", "400638133393"], 0x1000, "4006381333931", 1, "module"),
    ("upca_036000291452", ["-b", "34", "-d", "03600029145"], 0x1000, "0036000291452", 1, "module"),
    ("ean8_96385074", ["-b", "13", "-d", "9638507"], 0x2000, "96385074", 1, "module"),
    ("upce_425261", ["-b", "37", "-d", "0425261"], 0x8000, "425261", 1, "module"),
    ("ean13_with_addon5", ["-b", "13", "-d", "978020137962+52495"], 0x1000, "9780201379624", 1, "module"),
    ("ean13_with_addon2", ["-b", "13", "-d", "400638133393+12"], 0x1000, "4006381333931", 1, "module"),
]

# Code 39 and Code 93 share the first 43 characters and their values.
CODE93_CHARS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"


def code93_with_checks(data):
    values = [CODE93_CHARS.index(c) for c in data]
    c = sum(v * ((len(values) - 1 - i) % 20 + 1) for i, v in enumerate(values)) % 47
    values.append(c)
    k = sum(v * ((len(values) - 1 - i) % 15 + 1) for i, v in enumerate(values)) % 47
    # Values 43 to 46 are the shift characters, read as a space.
    text = lambda v: CODE93_CHARS[v] if v < 43 else " "
    return data + text(c) + text(k)


def code32_characters(digits8):
    digits = [int(d) for d in digits8]
    total = 0
    for i, d in enumerate(digits):
        total += d if i % 2 == 0 else (2 * d) // 10 + (2 * d) % 10
    value = int(digits8 + str(total % 10))
    alphabet = "0123456789BCDFGHJKLMNPQRSTUVWXYZ"
    out = ""
    for _ in range(6):
        out = alphabet[value % 32] + out
        value //= 32
    return out


def module_runs(args):
    out = subprocess.run(["zint", "--dump"] + args, capture_output=True, text=True, check=True).stdout
    row = out.strip().splitlines()[0]
    bits = "".join(format(int(h, 16), "0%db" % (4 * len(h))) for h in row.split()).rstrip("0")
    runs = []
    previous = None
    for b in bits:
        if b == previous:
            runs[-1] += 1
        else:
            runs.append(1)
            previous = b
    return runs


def split_at_gaps(runs):
    """Splits a main symbol from its add-on at a space of 7 or more modules."""
    parts = [[]]
    for i, r in enumerate(runs):
        if i % 2 == 1 and r >= 7:
            parts.append([])
        else:
            parts[-1].append(r)
    return parts


def widths_of(runs, kind):
    if kind == "module":
        return "".join(str(r) for r in runs)
    narrow = min(runs)
    return "".join("1" if r == narrow else "2" for r in runs)


def main():
    rows = []
    for label, args, bit, text, check, kind in CASES:
        runs = module_runs(args)
        parts = split_at_gaps(runs) if kind == "module" else [runs]
        if label.startswith("code93"):
            text = code93_with_checks(args[-1])
        if label.startswith("code32"):
            text = code32_characters(args[-1])
        if label.startswith("code39_all"):
            data = args[-1]
            text = data + CODE93_CHARS[sum(CODE93_CHARS.index(c) for c in data) % 43]
        if check is None:
            check = 0
        rows.append((label, bit, widths_of(parts[0], kind), text, check))
        if len(parts) > 1:
            addon = args[-1].split("+")[1]
            addon_bit = 0x10000 if len(addon) == 5 else 0x20000
            rows.append((label + "_addon", addon_bit, widths_of(parts[1], kind), addon, 1))
    print("// Generated by make_zint_widths.py from zint " +
          subprocess.run(["zint", "--version"], capture_output=True, text=True).stdout.split()[2] +
          "; do not edit.")
    print("// label, symbology bit, width string, text, check flag")
    for label, bit, widths, text, check in rows:
        escaped = text.replace("\\", "\\\\").replace('"', '\\"')
        print('{"%s", 0x%X, "%s", "%s", %d},' % (label, bit, widths, escaped, check))


if __name__ == "__main__":
    sys.exit(main())
