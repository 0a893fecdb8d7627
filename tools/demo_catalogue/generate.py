#!/usr/bin/env python3
"""Writes the demo workspace's catalogue, service/demo/catalogue.json, which `corvandel-service
seed-demo` loads: products, manufacturers, customers, suppliers, price lists, schemes and the
medicines' dated GST profile.

Deterministic: a fixed seed, fixed dates, no network, and a stable layout (sorted keys, one
record per line), so running it again gives the same bytes. Standard library only.

    python3 tools/demo_catalogue/generate.py [--output PATH]
"""

import argparse
import json
import os
import random
import sys
from decimal import ROUND_HALF_UP, Decimal

sys.dont_write_bytecode = True  # no __pycache__ left in the repository
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import parties  # noqa: E402
from products import FORMS, HSN, LINES  # noqa: E402

SEED = 20250922
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_OUTPUT = os.path.join(REPOSITORY, "service", "demo", "catalogue.json")

BASE36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"


# ---- Check digits.

def gstin_check_digit(first14):
    """The 15th character of a GSTIN: base 36 over the first 14, weights 1 and 2 alternating."""
    total = 0
    for i, c in enumerate(first14):
        product = BASE36.index(c) * (1 if i % 2 == 0 else 2)
        total += product // 36 + product % 36
    return BASE36[(36 - total % 36) % 36]


def gstin(state_code, pan, entity="1"):
    first14 = state_code + pan + entity + "Z"
    return first14 + gstin_check_digit(first14)


def ean13(first12):
    total = sum(int(d) * (1 if i % 2 == 0 else 3) for i, d in enumerate(first12))
    return first12 + str((10 - total % 10) % 10)


def money(value):
    return str(Decimal(value).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP))


# ---- Products.

def packs(code, form_key):
    """The packings of a pack code, price pack first:
    Sn strip of n (box of 10 strips) · Nn bottle of n tablets · B:size bottle (carton of 20) ·
    T:size tube (box of 10) · J:size jar (box of 12) · V vial (box of 10) · An ampoules (box of n) ·
    PFS pre-filled syringe (box of 10) · INH inhaler (box of 10) · SA sachet (box of 25) ·
    Pn piece (box of n)."""
    base = {"TAB": ("TAB", "Tablet"), "CAP": ("CAP", "Capsule")}.get(form_key)

    def packing(unit, label, units, price=False, sale=False, purchase=False):
        return {"id": None, "unitCode": unit, "label": label, "unitsPerPack": units,
                "isPriceUnit": price, "isDefaultSale": sale, "isDefaultPurchase": purchase}

    if code[0] in "SN" and code[1:].isdigit():
        n = int(code[1:])
        if code[0] == "S":
            return base[0], [packing(base[0], base[1], 1),
                             packing("STRIP", f"Strip of {n}", n, price=True, sale=True),
                             packing("BOX", "Box of 10 strips", n * 10, purchase=True)]
        return base[0], [packing(base[0], base[1], 1),
                         packing("BOTTLE", f"Bottle of {n}", n, price=True, sale=True, purchase=True)]
    if ":" in code:
        kind, size = code.split(":", 1)
        unit, label, box, per_box = {"B": ("BOTTLE", "Bottle", "Carton of 20 bottles", 20),
                                     "T": ("TUBE", "Tube", "Box of 10 tubes", 10),
                                     "J": ("PCS", "Jar", "Box of 12 jars", 12)}[kind]
        return unit, [packing(unit, f"{label} of {size}", 1, price=True, sale=True),
                      packing("BOX", box, per_box, purchase=True)]
    if code == "V":
        return "VIAL", [packing("VIAL", "Vial", 1, price=True, sale=True),
                        packing("BOX", "Box of 10 vials", 10, purchase=True)]
    if code.startswith("A"):
        n = int(code[1:])
        return "AMP", [packing("AMP", "Ampoule", 1, price=True, sale=True),
                       packing("BOX", f"Box of {n} ampoules", n, purchase=True)]
    if code == "PFS":
        return "PCS", [packing("PCS", "Pre-filled syringe", 1, price=True, sale=True),
                       packing("BOX", "Box of 10 syringes", 10, purchase=True)]
    if code == "INH":
        return "PCS", [packing("PCS", "Inhaler", 1, price=True, sale=True),
                       packing("BOX", "Box of 10 inhalers", 10, purchase=True)]
    if code == "SA":
        return "SACHET", [packing("SACHET", "Sachet", 1, price=True, sale=True),
                          packing("BOX", "Box of 25 sachets", 25, purchase=True)]
    if code.startswith("P"):
        n = int(code[1:])
        return "PCS", [packing("PCS", "Piece", 1, price=True, sale=True),
                       packing("BOX", f"Box of {n}", n, purchase=True)]
    raise ValueError(f"unknown pack {code} for {form_key}")


def product_lines():
    for raw in LINES.strip().splitlines():
        fields = [f.strip() for f in raw.split("|")]
        if len(fields) != 9:
            raise ValueError(f"a product line needs 9 fields: {raw}")
        yield fields


def product_name(generic, strength, form_key, pack):
    form_label = FORMS[form_key.rstrip("*")][1]
    parts = [generic]
    if strength != "-":
        parts.append(strength)
    if form_label:
        parts.append(form_label)
    if ":" in pack:
        parts.append(pack.split(":", 1)[1])
    return " ".join(parts)


def manufacturer_for(category, form_key, index, rng):
    """Devices and dressings come from the surgical makers, medicines from the others."""
    if category == "Surgical and devices":
        return rng.choice(parties.SURGICAL_MAKERS)
    return parties.MEDICINE_MAKERS[(index * 7 + rng.randrange(3)) % len(parties.MEDICINE_MAKERS)]


def build_products(manufacturers, rng):
    products = []
    per_maker = {}
    for index, (generic, strength, form_key, category, schedule, hsn, pack, mrp_text, tax) in enumerate(product_lines()):
        is_machine = form_key.endswith("*")
        form_code = FORMS[form_key.rstrip("*")][0]
        base_unit, packings = packs(pack, form_key.rstrip("*"))
        maker = manufacturer_for(category, form_key, index, rng)
        per_maker[maker] = per_maker.get(maker, 0) + 1
        prefix = manufacturers[maker]["barcodePrefix"]
        mrp = Decimal(mrp_text)
        ptr = (mrp / Decimal("1.25")).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)
        pts = (ptr / Decimal("1.10")).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)
        price_units = next(p["unitsPerPack"] for p in packings if p["isPriceUnit"])
        composition = None
        if strength != "-" and form_code not in ("DEVICE", "OTHER"):
            composition = f"{generic} {strength}"
        products.append({
            "code": f"P{index + 1:05d}",
            "name": product_name(generic, strength, form_key, pack),
            "genericName": generic if form_code not in ("DEVICE", "OTHER") else None,
            "brandName": None,
            "manufacturerCode": maker,
            "composition": composition,
            "category": None if category == "-" else category,
            "dosageForm": form_code,
            "strength": None if strength == "-" else strength,
            "hsnCode": HSN.get(hsn, hsn),
            "taxProfileCode": "GST-MED" if tax == "MED" else tax,
            "scheduleCode": schedule,
            "baseUnit": base_unit,
            "mrp": money(mrp),
            "ptr": money(ptr),
            "pts": money(pts),
            "purchasePrice": money(pts),
            "sellingPrice": money(ptr),
            "maxDiscountPct": "10" if category == "Surgical and devices" else "15",
            "reorderLevel": str(price_units * (10 if is_machine else 20)),
            "isBatchTracked": not is_machine,
            "packings": packings,
            "barcodes": [ean13("890" + prefix + f"{per_maker[maker]:05d}")],
        })
    for product in products:
        for text_field, limit in (("name", 200), ("genericName", 200), ("composition", 500), ("strength", 60)):
            if product[text_field] is not None and len(product[text_field]) > limit:
                raise ValueError(f"{product['code']}: {text_field} is longer than {limit}")
    return products


# ---- Schemes, price lists and special prices.

def add_schemes(products, rng):
    """Quantity schemes on some everyday lines: n + 1 free, and a few bulk discounts."""
    offers = [("10 + 1", "10", "1", "0", None), ("20 + 3", "20", "3", "0", None), ("5 + 1", "5", "1", "0", None),
              ("25 + 5% off", "25", "0", "5", None), ("Hospital 50 + 5", "50", "5", "0", "HOSPITAL")]
    chosen = [p for p in products if p["dosageForm"] in ("TABLET", "CAPSULE", "SYRUP", "SACHET")]
    for i, product in enumerate(rng.sample(chosen, 24)):
        name, min_qty, free_qty, discount, customer_type = offers[i % len(offers)]
        schemes = [{"name": name, "minQty": min_qty, "freeQty": free_qty, "discountPct": discount,
                    "customerType": customer_type, "validFrom": "2025-04-01", "validTo": None}]
        if i % 6 == 0:  # a festive offer that has ended, kept for the record
            schemes.append({"name": "Diwali 12 + 2", "minQty": "12", "freeQty": "2", "discountPct": "0",
                            "customerType": None, "validFrom": "2025-10-01", "validTo": "2025-11-15"})
        product["schemes"] = schemes
    for product in products:
        product.setdefault("schemes", [])


def product_rate(product, factor):
    rate = (Decimal(product["pts"]) * Decimal(factor)).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)
    return money(min(rate, Decimal(product["mrp"])))


def price_lists(products, rng):
    hospital_items = rng.sample([p for p in products if p["dosageForm"] in ("INJECTION", "DEVICE", "OTHER")], 12)
    chain_items = rng.sample([p for p in products if p["dosageForm"] in ("TABLET", "CAPSULE")], 10)
    return [
        {"code": "PL-HOSP", "name": "Hospitals and institutions", "basis": "PTS", "adjustmentPct": "-2",
         "active": True,
         "items": [{"productCode": p["code"], "rate": product_rate(p, "0.95"), "discountPct": "0",
                    "effectiveFrom": "2025-04-01"} for p in sorted(hospital_items, key=lambda p: p["code"])]},
        {"code": "PL-CHAIN", "name": "Pharmacy chains", "basis": "PTR", "adjustmentPct": "-3",
         "active": True,
         "items": [{"productCode": p["code"], "rate": product_rate(p, "1.04"), "discountPct": "1.5",
                    "effectiveFrom": "2025-07-01"} for p in sorted(chain_items, key=lambda p: p["code"])]},
    ]


# ---- Tax profiles.

def tax_profiles():
    """Medicines were taxed at 12 % from the start of GST and at 5 % from 22 September 2025."""
    return [{"code": "GST-MED", "name": "Medicines",
             "rates": [{"igstRate": "12", "cessRate": "0", "effectiveFrom": "2017-07-01",
                        "notificationRef": "Notification No. 1/2017-Central Tax (Rate)"},
                       {"igstRate": "5", "cessRate": "0", "effectiveFrom": "2025-09-22",
                        "notificationRef": "Notification No. 9/2025-Central Tax (Rate)"}]}]


# ---- Output.

def catalogue():
    rng = random.Random(SEED)
    manufacturers = parties.manufacturers(gstin)
    products = build_products({m["code"]: m for m in manufacturers}, rng)
    add_schemes(products, rng)
    lists = price_lists(products, rng)
    customers = parties.customers(gstin, rng)
    parties.add_special_prices(customers, products, product_rate, rng)
    for maker in manufacturers:
        del maker["barcodePrefix"]
    return {
        "taxProfiles": tax_profiles(),
        "manufacturers": manufacturers,
        "suppliers": parties.suppliers(gstin),
        "priceLists": lists,
        "customers": customers,
        "products": products,
    }


def render(data):
    """Sorted keys, one record per line, so a change shows as the lines it touches."""
    out = ["{"]
    sections = sorted(data)
    for n, section in enumerate(sections):
        out.append(f'  "{section}": [')
        records = data[section]
        for i, record in enumerate(records):
            line = json.dumps(record, sort_keys=True, ensure_ascii=False)
            out.append(f"    {line}{',' if i + 1 < len(records) else ''}")
        out.append(f"  ]{',' if n + 1 < len(sections) else ''}")
    out.append("}")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default=DEFAULT_OUTPUT, help="where to write (default: %(default)s)")
    args = parser.parse_args()
    text = render(catalogue())
    with open(args.output, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)


if __name__ == "__main__":
    main()
