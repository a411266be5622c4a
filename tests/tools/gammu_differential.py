#!/usr/bin/python3
"""Differential check of tavorel-pdu's two codecs against gammu (Debian's python3-gammu).

  /usr/bin/python3 gammu_differential.py PATH/TO/tavorel-pdu

Direction A: tavorel-pdu encodes (script and direct codec), gammu.DecodePDU reads.
Direction B: gammu.EncodeSMS / gammu.EncodePDU write (status reports: built here, since
gammu cannot write them), tavorel-pdu decodes with both codecs.

Every field that differs must be explained by a row of EXPECTED_DIFFERENCES (where the codecs
knowingly read or write differently from gammu); anything else fails the test. The run ends
with a count of the messages checked and of each expected difference seen.
"""

import collections
import datetime
import json
import random
import subprocess
import sys

import gammu

from gammu_messages import (GREEK, GSM_EXTENSION, expected_coding, make_cases, semi_octets,
                            split_7bit, zone_octet)

# Where gammu and our codecs knowingly part ways. Key: (codec or "gammu", name).
EXPECTED_DIFFERENCES = {
    # The script codec writes type 0x91 for every numeric address, so a national number
    # (no + given) reaches gammu as international: "+0151..." instead of "0151...".
    ("script", "national-written-as-international"): "number",
    # The script codec never puts + in front of a type-0x91 address it reads; gammu does.
    ("script", "no-plus-when-reading"): "number/smsc",
    # The direct codec ignores TP-UDL: when the 7-bit septets fill the last octet exactly, a
    # final @ (code 0) is taken for padding and dropped; gammu keeps it.
    ("direct", "final-at-dropped"): "text",
    # The script codec's 7-bit decoder leaves codes 0x10 and 0x12-0x1A as the control
    # characters U+0010, U+0012-U+001A; gammu (and TS 23.038) gives the Greek capitals.
    ("script", "greek-as-control-characters"): "text",
    # The direct codec maps 7-bit text through Windows-1252: Greek capitals pass its 7-bit
    # test but have no Windows-1252 byte and go out as "?".
    ("direct", "greek-sent-as-question-marks"): "text",
    # The script codec reads only concatenation element 00 (8-bit reference); gammu also
    # reads element 08 (16-bit reference), which the direct codec reads too.
    ("script", "no-16bit-concatenation"): "concat",
    # The script codec keeps the zone in whole hours (quarters / 4, toward zero).
    ("script", "zone-in-whole-hours"): "tz_quarters",
    # gammu 1.42 (python binding) reads time-stamp years 90-99 as 2080-2089; the direct codec
    # reads 90-95 as 2090-2095 and 96-99 as 1996-1999, the script codec 90 as 2090 and 91-99
    # as 1991-1999.
    ("gammu", "years-90-to-99"): "timestamp",
    # gammu.EncodePDU packs 7-bit text after a user data header of 12 octets (ports plus
    # concatenation) with the wrong fill; gammu's own DecodePDU reads other text back. Such
    # PDUs are left out (both our codecs read the text that TS 23.040 places there).
    ("gammu", "7bit-fill-after-long-header"): "skipped",
    # The 8-bit cases re-code gammu's 7-bit parts of up to 160 characters as 8-bit data; a part
    # that then holds more than 140 octets is no valid PDU (tavorel-pdu refuses its TP-UDL), so
    # such cases are left out.
    ("gammu", "8bit-part-over-140-octets"): "skipped",
    # The direct codec does not read status reports (it would read them as if SMS-DELIVER):
    # tavorel-pdu refuses them with that codec and points to the script codec.
    ("direct", "status-report-not-read"): "refused",
    # gammu handles "~" in UCS-2 text as a Nokia escape: its EncodeSMS writes "~" as U+0001,
    # its DecodePDU reads U+007E followed by a character as something else. Our codecs keep
    # UCS-2 as it is: U+007E is "~" and U+0001 is U+0001.
    ("gammu", "tilde-as-nokia-escape-in-ucs2"): "text",
    # gammu 1.42's DecodePDU hands over as many characters as a 7-bit part has septets, so one
    # stray character per escape pair follows the text: whatever its buffer held there (often
    # a character of an earlier message, an extension character too). Exactly that surplus is
    # cut off the part; the text before it is compared.
    ("gammu", "stray-characters-after-escape-pairs"): "text",
}

seen = collections.Counter()
failures = []
checked = collections.Counter()



def fail(where, what, ours, theirs):
    failures.append(f"{where}: {what}: ours {ours!r}, gammu {theirs!r}")


def expect(where, field, ours, theirs, explain=None):
    """Compares one field; explain(ours, theirs) names an expected difference or None."""
    if ours == theirs:
        return
    reason = explain(ours, theirs) if explain else None
    assert reason is None or reason in EXPECTED_DIFFERENCES, reason
    if reason:
        seen[reason] += 1
    else:
        fail(where, field, ours, theirs)


def run_tool(tool, args):
    result = subprocess.run([tool, *args], capture_output=True, text=True, check=False)
    return result.returncode, result.stdout, result.stderr


def tpdu_start(pdu_hex):
    return 2 + 2 * int(pdu_hex[0:2], 16)


# ---------------------------------------------------------------------------------------------
# Messages

GSM_ESCAPED = set(GSM_EXTENSION)


def utf16_units(text):
    return len(text.encode("utf-16-le", "surrogatepass")) // 2


def gammu_text(sms, expected):
    """The text gammu read from one part whose text is `expected` (None: not known).

    In a 7-bit part gammu's text is followed by one stray character per escape pair of the
    part. The strays are what gammu read past the end of its buffer, so they differ from run to
    run: only a trailing surplus of exactly that many UTF-16 units is cut off, and any other
    difference is left for the comparison to report."""
    text = sms["Text"]
    if isinstance(text, bytes):
        return text.decode("latin-1")
    if sms["Coding"] != "Default_No_Compression" or expected is None:
        return text
    strays = sum(c in GSM_ESCAPED for c in expected)
    if strays == 0 or utf16_units(text) != utf16_units(expected) + strays:
        return text
    seen[("gammu", "stray-characters-after-escape-pairs")] += 1
    return text[:len(expected)]


# ---------------------------------------------------------------------------------------------
# Direction A: our PDUs read by gammu

GAMMU_CODING = {"7bit": "Default_No_Compression", "ucs2": "Unicode_No_Compression",
                "8bit": "8bit"}


def validity_minutes(text):
    if text == "Max":
        return 63 * 7 * 24 * 60
    unit = {"M": 1, "H": 60, "D": 24 * 60, "W": 7 * 24 * 60}[text[-1]]
    return int(text[:-1]) * unit


def check_encoded(tool, case, codec):
    if codec == "direct" and case["kind"] == "alnum":
        return  # the direct codec takes digits only
    where = f"A/{codec}/{case['kind']} {case['text']!r}"
    # What would arrive changed is compared below, so the tool is told to send it anyway.
    args = ["encode", "--codec", codec, "--allow-changes", "--to", case["to"]]
    if case["smsc"]:
        args += ["--smsc", case["smsc"]]
    if case["coding"] != "auto":
        args += ["--coding", case["coding"]]
    if case["flash"]:
        args.append("--flash")
    if codec == "script" and case["report"]:
        args.append("--report")
    if codec == "script" and case["validity"]:
        args += ["--validity", str(case["validity"])]
    status, out, err = run_tool(tool, args + ["--", case["text"]])
    if status != 0:
        fail(where, "encode", err.strip(), "")
        return
    lines = [line.split(" ") for line in out.splitlines()]
    coding = expected_coding(case, codec)
    parts = split_7bit(case["text"]) if coding == "7bit" else []
    if parts:
        expect(where, "parts of the 7-bit cut", len(lines), len(parts))
    texts = {}
    references = set()
    for length, pdu in lines:
        checked["A/" + codec] += 1
        expect(where, "AT+CMGS length", int(length), (len(pdu) - tpdu_start(pdu)) // 2)
        try:
            sms = gammu.DecodePDU(bytes.fromhex(pdu), SMSC=True)
        except gammu.GSMError as error:
            fail(where, "gammu could not read " + pdu, str(error), "")
            return
        first_octet = int(pdu[tpdu_start(pdu):tpdu_start(pdu) + 2], 16)
        expect(where, "type", "Submit", sms["Type"])
        expect(where, "status report requested", bool(first_octet & 0x20),
               codec == "script" and case["report"])
        number = case["to"]
        if codec == "direct" and number.startswith("00"):
            number = "+" + number[2:]
        expect(where, "number", sms["Number"], number,
               lambda ours, theirs: ("script", "national-written-as-international")
               if codec == "script" and ours == "+" + theirs else None)
        expect(where, "smsc", sms["SMSC"]["Number"], case["smsc"])
        expect(where, "coding", sms["Coding"], GAMMU_CODING[coding])
        flash = case["flash"] and (codec == "script" or len(lines) == 1)
        expect(where, "class", sms["Class"], 0 if flash else -1)
        validity = (case["validity"] if codec == "script" and case["validity"] else 4 * 24 * 60)
        minutes = validity_minutes(sms["SMSC"]["Validity"])
        if not (minutes <= validity and (minutes == validity or validity > 720)):
            fail(where, "validity", sms["SMSC"]["Validity"], validity)
        part = sms["UDH"]["PartNumber"] if len(lines) > 1 else 1
        if len(lines) > 1:
            expect(where, "parts", sms["UDH"]["AllParts"], len(lines))
            references.add(sms["UDH"]["ID8bit"])
        texts[part] = gammu_text(sms, parts[part - 1] if 0 < part <= len(parts) else None)
    expect(where, "one reference for all parts", len(references) <= 1, True)
    joined = "".join(texts[p] for p in sorted(texts))
    wanted = case["text"]

    def explain(ours, theirs):
        if coding == "ucs2" and "~" in theirs:
            return ("gammu", "tilde-as-nokia-escape-in-ucs2")
        if codec == "direct" and ours == "".join("?" if c in GREEK else c for c in theirs):
            return ("direct", "greek-sent-as-question-marks")
        return None
    expect(where, "text", joined, wanted, explain)


# ---------------------------------------------------------------------------------------------
# Direction B: gammu's PDUs read by our codecs

def gammu_parts(rng, case):
    """SMS-DELIVER parts written by gammu, with what gammu itself reads back from each: the
    decoded message and its text."""
    text, coding = case["text"], expected_coding(case, "script")
    entry = "ConcatenatedTextLong16bit" if rng.random() < 0.3 else "ConcatenatedTextLong"
    messages = gammu.EncodeSMS({"Class": 0 if case["flash"] else -1,
                                "Unicode": coding == "ucs2" and case["kind"] != "greek",
                                "Entries": [{"ID": entry, "Buffer": text}]})
    year = rng.randint(0, 89)
    stamp = datetime.datetime(2000 + year, rng.randint(1, 12), rng.randint(1, 28),
                              rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59))
    sender = case["to"]
    parts = []
    for message in messages:
        message.update({"Number": sender, "Type": "Deliver", "DateTime": stamp,
                        "SMSC": {"Location": 0, "Number": case["smsc"], "Validity": "NA"}})
        if coding == "8bit":
            message["Coding"] = "8bit"
            message["Text"] = message["Text"].encode("latin-1")
        if case.get("ports") and message["UDH"]["Type"] == "NoUDH":
            message["UDH"] = {"Type": "UserUDH", "Text": case["ports"]}
        pdu = gammu.EncodePDU(message, Layout="Deliver").hex().upper()
        sms = gammu.DecodePDU(bytes.fromhex(pdu), SMSC=True)
        written = message["Text"] if isinstance(message["Text"], str) else None
        parts.append((pdu, sms, gammu_text(sms, written)))
    return parts, stamp


def udh_elements(udh):
    elements, i = [], 1
    while i + 1 < len(udh):
        length = udh[i + 1]
        elements.append({"iei": udh[i], "data": udh[i + 2:i + 2 + length].hex().upper()})
        i += 2 + length
    return elements


def check_decoded(where, codec, ours, sms, part_text, whole_text, is_last):
    expect(where, "type", ours["type"], "SMS-DELIVER")
    plus = lambda value: value  # noqa: E731
    if codec == "script":
        plus = lambda value: value.lstrip("+")  # noqa: E731
    for field, theirs in (("number", sms["Number"]), ("smsc", sms["SMSC"]["Number"])):
        expect(where, field, ours[field], theirs,
               lambda o, t: ("script", "no-plus-when-reading") if o == plus(t) else None)
    expect(where, "timestamp", ours["timestamp"], sms["DateTime"].isoformat())
    udh = sms["UDH"]
    expect(where, "udh", ours["udh"], udh_elements(udh["Text"]) if udh["Text"] else [])
    theirs_concat = None
    if udh["AllParts"] and udh["AllParts"] > 0 and udh["PartNumber"] > 0:
        reference = udh["ID8bit"] if udh["ID8bit"] >= 0 else udh["ID16bit"]
        theirs_concat = {"ref": reference, "total": udh["AllParts"], "part": udh["PartNumber"]}
    expect(where, "concat", ours["concat"], theirs_concat,
           lambda o, t: ("script", "no-16bit-concatenation")
           if codec == "script" and o is None and udh["ID16bit"] >= 0 else None)
    coding = {"Default_No_Compression": "7bit", "Unicode_No_Compression": "ucs2",
              "8bit": "8bit"}[sms["Coding"]]
    expect(where, "coding", ours["coding"], coding)
    flash = (ours["dcs"] & 0xF3) in (0x10, 0xF0)
    expect(where, "flash", flash, sms["Class"] == 0)
    if codec == "direct" and theirs_concat:
        expect(where, "skip", ours["skip"], not is_last)
        theirs = whole_text if is_last else ""
    else:
        theirs = part_text
    if codec == "direct" and coding == "8bit":
        theirs = theirs.encode("latin-1").decode("cp1252", errors="replace")

    def explain(o, t):
        if coding == "ucs2" and "~" in t:
            return ("gammu", "tilde-as-nokia-escape-in-ucs2")
        if codec == "direct" and t.endswith("@") and o == t[:-1]:
            return ("direct", "final-at-dropped")
        greek = {chr(c): g for c, g in zip([0x10, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                            0x19, 0x1A], "\u0394\u03a6\u0393\u039b\u03a9"
                                           "\u03a0\u03a8\u03a3\u0398\u039e")}
        if codec == "script" and "".join(greek.get(c, c) for c in o) == t:
            return ("script", "greek-as-control-characters")
        return None
    expect(where, "text", ours["text"], theirs, explain)


def direction_b(tool, rng, cases):
    pdus, expectations = [], []
    for case in cases:
        if expected_coding(case, "script") == "8bit" and any(ord(c) > 0xFF for c in case["text"]):
            continue
        parts, _ = gammu_parts(rng, case)
        whole = "".join(text for _, _, text in parts)
        long_header = len(case.get("ports", b"")) == 12 and parts[0][1]["Coding"] == \
            "Default_No_Compression"
        if whole != case["text"] and long_header:
            seen[("gammu", "7bit-fill-after-long-header")] += 1
            continue
        if expected_coding(case, "script") == "8bit" and any(
                len(sms["Text"]) + len(sms["UDH"]["Text"]) > 140 for _, sms, _ in parts):
            seen[("gammu", "8bit-part-over-140-octets")] += 1
            continue
        for index, (pdu, sms, text) in enumerate(parts):
            pdus.append(pdu)
            expectations.append((case, sms, text, whole, index == len(parts) - 1))
    for codec in ("script", "direct"):
        status, out, err = run_tool(tool, ["decode", "--codec", codec, *pdus])
        if status != 0:
            fail("B/" + codec, "decode", err.strip(), "")
            continue
        for line, (case, sms, text, whole, last) in zip(out.splitlines(), expectations):
            checked["B/" + codec] += 1
            check_decoded(f"B/{codec}/{case['kind']} {case['text']!r}", codec, json.loads(line),
                          sms, text, whole, last)


# ---------------------------------------------------------------------------------------------
# Zones, years, status reports: gammu's binding reports no zone and cannot write reports, so
# these PDUs are built here and read by gammu and by both codecs.

def direction_b_fields(tool, rng):
    for _ in range(40):
        quarters = rng.randint(-79, 79)
        year = rng.choice([rng.randint(0, 99), 90, 91, 95, 96, 99])
        stamp = "".join(semi_octets(v) for v in (year, 3, 15, 10, 30, 45)) + zone_octet(quarters)
        pdu = "00040B919471215365F70000" + stamp + "03C8F71B"  # "Hoo" from +49171235567
        sms = gammu.DecodePDU(bytes.fromhex(pdu), SMSC=True)
        for codec, pivot in (("direct", 95), ("script", 90)):
            checked["fields/" + codec] += 1
            status, out, err = run_tool(tool, ["decode", "--codec", codec, pdu])
            if status != 0:
                fail(pdu, "decode", err.strip(), "")
                continue
            ours = json.loads(out)
            where = f"fields/{codec} {pdu}"
            full_year = 2000 + year if year <= pivot else 1900 + year
            expect(where, "timestamp", ours["timestamp"], sms["DateTime"].isoformat(),
                   lambda o, t: ("gammu", "years-90-to-99")
                   if year >= 90 and o.startswith(str(full_year)) else None)
            hours = int(quarters / 4)
            expect(where, "tz_quarters", ours["tz_quarters"], quarters,
                   lambda o, t: ("script", "zone-in-whole-hours")
                   if codec == "script" and o == hours * 4 else None)
            expect(where, "text", ours["text"], gammu_text(sms, "Hoo"))
    for _ in range(20):
        status_octet = rng.choice([0x00, 0x01, 0x20, 0x41, 0x60])
        reference = rng.randint(0, 255)
        stamp = "".join(semi_octets(v) for v in (24, 3, 15, 10, 30, 45)) + "80"
        done = "".join(semi_octets(v) for v in (24, 3, 15, 10, 31, 5)) + "80"
        pdu = ("0006%02X0B919471215365F7" % reference) + stamp + done + "%02X" % status_octet
        sms = gammu.DecodePDU(bytes.fromhex(pdu), SMSC=True)
        expect(pdu, "gammu type", sms["Type"], "Status_Report")
        for codec in ("script", "direct"):
            checked["report/" + codec] += 1
            status, out, err = run_tool(tool, ["decode", "--codec", codec, pdu])
            if codec == "direct":
                if status == 2 and "--codec script" in err:
                    seen[("direct", "status-report-not-read")] += 1
                else:
                    fail(pdu, "direct decode", f"status {status}: {err.strip()}", "refused")
                continue
            if status != 0:
                fail(pdu, "decode", err.strip(), "")
                continue
            ours = json.loads(out)
            where = "report/script " + pdu
            expect(where, "type", ours["type"], "SMS-STATUS-REPORT")
            expect(where, "number", "+" + ours["number"], sms["Number"])
            expect(where, "reference", ours["reference"], sms["MessageReference"])
            expect(where, "status", ours["status"], sms["DeliveryStatus"])
            expect(where, "timestamp", ours["timestamp"], sms["DateTime"].isoformat())
            expect(where, "discharge", ours["discharge"], sms["SMSCDateTime"].isoformat())


# ---------------------------------------------------------------------------------------------
# gammu's stray characters on purpose: right after a UCS-2 message of emoji, a 7-bit part's
# strays are what gammu's buffer still holds of it (surrogate pairs, one character each in
# Python), so counting characters instead of UTF-16 units would cut the wrong amount.

def check_stray_characters(tool):
    status, out, err = run_tool(tool, ["encode", "--to", "+4917212345", "--",
                                       "\U0001F600" * 30])
    status2, out2, err2 = run_tool(tool, ["encode", "--to", "+4917212345", "--", "{}[]" * 5])
    if status != 0 or status2 != 0:
        fail("strays", "encode", err + err2, "")
        return
    gammu.DecodePDU(bytes.fromhex(out.split()[1]), SMSC=True)
    sms = gammu.DecodePDU(bytes.fromhex(out2.split()[1]), SMSC=True)
    checked["strays"] += 1
    expect("strays after emoji", "text", gammu_text(sms, "{}[]" * 5), "{}[]" * 5)


def main():
    tool = sys.argv[1]
    rng = random.Random(20241215)
    cases = make_cases(rng, 160)
    for case in cases:
        for codec in ("script", "direct"):
            check_encoded(tool, case, codec)
    port_cases = make_cases(rng, 40)
    for case in port_cases:
        case["ports"] = rng.choice([b"\x04\x04\x02\x0b\x0b", b"\x06\x05\x04\x0b\x84\x23\xf0",
                                    b"\x0b\x05\x04\x0b\x84\x23\xf0\x00\x03\x2a\x01\x01"])
    direction_b(tool, rng, make_cases(rng, 160) + port_cases)
    direction_b_fields(tool, rng)
    check_stray_characters(tool)

    print("checked:", dict(checked))
    for (who, name), count in sorted(seen.items()):
        print(f"expected difference {who}/{name}: {count}")
    for line in failures[:40]:
        print("FAIL", line)
    if failures:
        print(f"{len(failures)} unexpected differences")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
