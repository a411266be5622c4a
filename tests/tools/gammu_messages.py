"""Messages for the gammu differential check: alphabets, random texts and addresses, the
coding each codec picks, and time-stamp octets."""

GSM_BASIC = ("@\u00a3$\u00a5\u00e8\u00e9\u00f9\u00ec\u00f2\u00c7\n\u00d8\u00f8\r\u00c5\u00e5_"
             "\u00c6\u00e6\u00df\u00c9 !\"#\u00a4%&'()*+,-./0123456789:;<=>?\u00a1"
             "ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00c4\u00d6\u00d1\u00dc\u00a7\u00bf"
             "abcdefghijklmnopqrstuvwxyz\u00e4\u00f6\u00f1\u00fc\u00e0")
GSM_EXTENSION = "^{}\\[~]|\u20ac\f"
GREEK = "\u0394\u03a6\u0393\u039b\u03a9\u03a0\u03a8\u03a3\u0398\u039e"
WIDE = "\u042f\u0436\u03bb\u4e2d\u6587\u05d0\U0001f600\U0001d11e\U0001f680"
ASCII_GSM = "".join(c for c in GSM_BASIC if ord(c) < 0x80)
ALPHANUMERIC = ["Info", "MyBank", "DHL Express", "Amazon", "TAN-Service", "Vodafone", "A1"]
LATIN1 = "\u00e1\u00e7\u00f5\u00ff\u00b0\u00bd"


def random_text(rng, alphabet, low, high):
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(low, high)))


def random_number(rng):
    digits = "".join(rng.choice("0123456789") for _ in range(rng.randint(3, 14)))
    return rng.choice(["+49" + digits, "0" + digits, "+1" + digits])


def make_cases(rng, count):
    kinds = ["gsm7", "gsm7-ext", "gsm7-long", "ascii-ext-long", "ucs2", "ucs2-long", "8bit",
             "greek", "at-end", "alnum"]
    cases = []
    for i in range(count):
        kind = kinds[i % len(kinds)]
        coding = "auto"
        if kind == "gsm7":
            text = random_text(rng, GSM_BASIC, 1, 60)
        elif kind == "gsm7-ext":
            text = random_text(rng, GSM_BASIC + GSM_EXTENSION * 4, 1, 120)
        elif kind == "gsm7-long":
            text = random_text(rng, GSM_BASIC, 161, 400)
        elif kind == "ascii-ext-long":  # 7-bit for both codecs, with escape pairs, in parts
            text = random_text(rng, ASCII_GSM + "^{}\\[~]|" * 3, 161, 400)
        elif kind == "ucs2":
            text = random_text(rng, GSM_BASIC[30:80] + WIDE, 1, 60)
        elif kind == "ucs2-long":
            text = random_text(rng, "abc " + WIDE, 71, 200)
        elif kind == "8bit":
            text, coding = random_text(rng, "abcxyz 0123" + LATIN1, 1, 140), "8bit"
        elif kind == "greek":
            text = random_text(rng, "abc " + GREEK, 1, 40)
        elif kind == "alnum":  # from (direction B) or to (A) an alphanumeric address
            text = random_text(rng, ASCII_GSM, 1, 80)
        else:  # a text of 8 or 16 septets ending in @: fills its octets exactly
            text = random_text(rng, "abcdefgh", 7, 7) * rng.choice([1, 2])
            text = text[:-1] + "@"
        to = rng.choice(ALPHANUMERIC) if kind == "alnum" else random_number(rng)
        cases.append({
            "kind": kind, "text": text, "coding": coding, "to": to,
            "smsc": rng.choice(["", "+4917212345"]), "flash": rng.random() < 0.2,
            "report": rng.random() < 0.2, "validity": rng.choice([None, 5, 60, 720, 2880, 20160]),
        })
    return cases


def split_7bit(text):
    """The parts both codecs cut a 7-bit text into: the whole text when it takes at most 160
    septets, else parts of at most 153 septets filled in order; an extension character takes
    two septets (the escape and its code) and is never cut apart."""
    cost = [2 if c in GSM_EXTENSION else 1 for c in text]
    if sum(cost) <= 160:
        return [text]
    parts, start, used = [], 0, 0
    for i, septets in enumerate(cost):
        if used + septets > 153:
            parts.append(text[start:i])
            start, used = i, 0
        used += septets
    parts.append(text[start:])
    return parts


def expected_coding(case, codec):
    if case["coding"] != "auto":
        return case["coding"]
    text = case["text"]
    if codec == "direct":
        in_set = all(c in GSM_BASIC or c in GSM_EXTENSION or c in GREEK for c in text)
        return "7bit" if in_set else "ucs2"
    if any(ord(c) > 0xFF for c in text):
        return "ucs2"
    return "8bit" if any(ord(c) >= 0x80 for c in text) else "7bit"


def semi_octets(value):
    return f"{value % 10}{value // 10}"


def zone_octet(quarters):
    text = semi_octets(abs(quarters))
    if quarters < 0:
        text = text[0] + "%X" % (int(text[1]) | 8)
    return text
