"""The demo's parties: manufacturers and suppliers (invented names), and the distributor's
customers in Maharashtra, Karnataka and Goa. Every GSTIN is built from a state code, a PAN-shaped
middle and its check digit."""

import random

LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"

STATES = {"27": "MH", "29": "KA", "30": "GA", "24": "GJ", "02": "HP", "05": "UK", "33": "TN",
          "36": "TS", "19": "WB", "06": "HR"}


def pan(seed, holder_type, name):
    """Three letters, the holder type (C company, F firm, P person, T trust), the initial of
    the name, four digits and a letter."""
    rng = random.Random(seed)
    initial = next(c for c in name.upper() if c in LETTERS)
    return ("".join(rng.choice(LETTERS) for _ in range(3)) + holder_type + initial +
            f"{rng.randrange(1000, 10000)}" + rng.choice(LETTERS))


# ---- Manufacturers: (name, short name, state code, city, barcode prefix).

MAKERS = [
    ("Kestrelmede Pharmaceuticals Private Limited", "Kestrelmede", "27", "Pune", "1207"),
    ("Ambrovia Laboratories Limited", "Ambrovia", "24", "Ahmedabad", "1244"),
    ("Tulsivan Therapeutics Private Limited", "Tulsivan", "02", "Baddi", "1281"),
    ("Quillon Biotech Private Limited", "Quillon", "29", "Bengaluru", "1318"),
    ("Sarvanta Remedies Limited", "Sarvanta", "05", "Haridwar", "1355"),
    ("Nilgiri Crest Pharma Private Limited", "Nilgiri Crest", "33", "Coimbatore", "1392"),
    ("Velmora Healthcare Private Limited", "Velmora", "36", "Hyderabad", "1429"),
    ("Orvisca Lifesciences Limited", "Orvisca", "27", "Aurangabad", "1466"),
    ("Deccanwell Formulations Private Limited", "Deccanwell", "36", "Hyderabad", "1503"),
    ("Mirathon Labs Private Limited", "Mirathon", "24", "Vadodara", "1540"),
    ("Solvanta Pharma Limited", "Solvanta", "02", "Nalagarh", "1577"),
    ("Pranavix Healthcare Private Limited", "Pranavix", "19", "Kolkata", "1614"),
    ("Zephyrine Biologics Private Limited", "Zephyrine", "29", "Mysuru", "1651"),
    ("Aarovel Drugs Private Limited", "Aarovel", "06", "Panchkula", "1688"),
    ("Heliquor Pharmaceuticals Limited", "Heliquor", "27", "Nashik", "1725"),
    ("Trivanta Generics Private Limited", "Trivanta", "24", "Ankleshwar", "1762"),
    ("Brahmora Laboratories Private Limited", "Brahmora", "05", "Rudrapur", "1799"),
    ("Kavelin Medisciences Private Limited", "Kavelin", "33", "Chennai", "1836"),
    ("Indravel Surgicals Private Limited", "Indravel", "24", "Rajkot", "1873"),
    ("Meluna Consumer Health Private Limited", "Meluna", "27", "Thane", "1910"),
]
SURGICAL_MAKERS = ["M00019", "M00020"]
MEDICINE_MAKERS = [f"M{i:05d}" for i in range(1, 19)]


def manufacturers(gstin):
    out = []
    for i, (name, short, state, city, prefix) in enumerate(MAKERS):
        code = f"M{i + 1:05d}"
        out.append({
            "code": code,
            "name": name,
            "shortName": short,
            "gstin": gstin(state, pan(1000 + i, "C", name)),
            "phone": f"97{(640000 + i * 3571) % 1000000:06d}{i:02d}",
            "email": f"orders@{short.lower().replace(' ', '')}.example",
            "address": f"Plot {12 + i * 5}, Industrial Area, {city}",
            "active": True,
            "barcodePrefix": prefix,
        })
    return out


# ---- Suppliers: (name, state, city, PIN, credit days).

SUPPLIER_ROWS = [
    ("Western Medi C&F Agency", "27", "Pune", "411037", 30),
    ("Sahyadri Pharma Carrying and Forwarding", "27", "Pune", "411018", 30),
    ("Bhima Valley Medical Agencies", "27", "Pimpri-Chinchwad", "411019", 45),
    ("Konkan Coast Pharma Distributors", "27", "Thane", "400601", 30),
    ("Godavari Healthcare Stockists", "27", "Nashik", "422001", 45),
    ("Narmada Medi Wholesale", "24", "Ahmedabad", "380009", 60),
    ("Kaveri Pharma Logistics", "29", "Bengaluru", "560058", 45),
    ("Deccan Surgical Supplies", "27", "Pune", "411042", 30),
    ("Mandovi Medical Traders", "30", "Margao", "403601", 21),
    ("Indrayani Life Care Agencies", "27", "Pune", "411030", 30),
    ("Tapti Pharmaceutical Distributors", "24", "Surat", "395003", 45),
    ("Malaprabha Medicals C&F", "29", "Belagavi", "590001", 30),
]


def licence(state, district, seed):
    n = 100000 + (seed * 7919) % 900000
    prefix = f"{STATES[state]}-{district}"
    return f"{prefix}-20B-{n:06d}", f"{prefix}-21B-{n + 1:06d}"


def suppliers(gstin):
    out = []
    for i, (name, state, city, pin, days) in enumerate(SUPPLIER_ROWS):
        dl20, dl21 = licence(state, city[:3].upper(), 500 + i)
        out.append({
            "code": f"S{i + 1:05d}",
            "name": name,
            "contactPerson": ["Mahesh Gokhale", "Anil Jadhav", "Ravi Shetty", "Kiran Desai", "Sameer Bhosale",
                              "Harish Patel"][i % 6],
            "phone": f"98{(230000 + i * 1117) % 1000000:06d}{i:02d}",
            "email": f"accounts.s{i + 1:02d}@suppliers.example",
            "status": "ACTIVE",
            "stateCode": state,
            "gstin": gstin(state, pan(2000 + i, "F", name)),
            "pan": None,
            "creditDays": days,
            "drugLicenceNo": dl20,
            "drugLicenceNo2": dl21,
            "drugLicenceValidTo": ["2028-03-31", "2027-12-31", "2029-06-30"][i % 3],
            "addressLine1": f"Gala {3 + i}, {['Market Yard', 'MIDC', 'Transport Nagar', 'Station Road'][i % 4]}",
            "addressLine2": None,
            "city": city,
            "pincode": pin,
            "notes": None,
        })
    for supplier in out:
        supplier["pan"] = supplier["gstin"][2:12]
    return out


# ---- Customers.

PLACES = {  # state: [(city, PIN, licence district)]
    "27": [("Pune", "411001", "PZ1"), ("Pune", "411038", "PZ2"), ("Pimpri-Chinchwad", "411033", "PZ3"),
           ("Satara", "415001", "STR"), ("Kolhapur", "416002", "KOP"), ("Sangli", "416416", "SGL"),
           ("Solapur", "413001", "SLP"), ("Ahmednagar", "414001", "ANR"), ("Baramati", "413102", "BMT"),
           ("Nashik", "422002", "NSK")],
    "29": [("Belagavi", "590006", "BGM"), ("Hubballi", "580020", "HBL"), ("Vijayapura", "586101", "VJP")],
    "30": [("Panaji", "403001", "NG"), ("Margao", "403601", "SG"), ("Mapusa", "403507", "NG")],
}
SHOP_WORDS = ["Shree Ganesh", "Sai", "Om", "Mahalaxmi", "Shivam", "Siddhivinayak", "Navjeevan", "Sanjeevani",
              "Arogya", "Dhanvantari", "Shubham", "Parth", "Krishna", "Vighnaharta", "Ashirwad", "Samarth",
              "Gurukrupa", "Tulsi", "Janata", "Omkar", "Datta", "Mauli", "Yash", "Vitthal", "Bhagyalaxmi",
              "Vinayak", "Swaraj", "Chaitanya", "Gajanan", "Renuka", "Kalpataru", "Prerana", "Anand", "Trimurti"]
SHOP_SUFFIXES = ["Medical", "Medicals", "Medical Stores", "Chemists and Druggists", "Medico", "Drug House"]
STREETS = ["Station Road", "Main Road", "Market Yard", "Shivaji Chowk", "MG Road", "Tilak Road", "Laxmi Road",
           "College Road", "Bus Stand Road", "Old Town"]
PEOPLE = ["Suresh Kale", "Manoj Pawar", "Rekha Deshmukh", "Prakash Naik", "Vijay Chavan", "Sneha Kamat",
          "Rahul Hegde", "Deepak Salunkhe", "Anita Gaonkar", "Nitin Kulkarni", "Pooja Bhat", "Sachin Mane"]

# (name, type, state, holder type, registered): the institutions and the larger buyers.
NAMED = [
    ("Deccan Valley Multispeciality Hospital", "HOSPITAL", "27", "C", True),
    ("Pawana Valley Hospital", "HOSPITAL", "27", "F", True),
    ("Anandvan Nursing Home", "HOSPITAL", "27", "P", True),
    ("Krishna Valley Children's Hospital", "HOSPITAL", "27", "T", True),
    ("Malaprabha Charitable Hospital", "HOSPITAL", "29", "T", True),
    ("Mandovi Care Hospital", "HOSPITAL", "30", "C", True),
    ("Dr. Joshi's Family Clinic", "CLINIC", "27", "P", False),
    ("Dr. Patil Child Care Clinic", "CLINIC", "27", "P", False),
    ("Sanjeevan Skin Clinic", "CLINIC", "27", "P", False),
    ("Dr. Naik's Dental Clinic", "CLINIC", "30", "P", False),
    ("Dr. Hiremath Diabetes Clinic", "CLINIC", "29", "P", False),
    ("Indrayani Charitable Trust Dispensary", "INSTITUTION", "27", "T", True),
    ("Shivneri Co-operative Society Dispensary", "INSTITUTION", "27", "A", False),
    ("Krishna Pharma Distributors", "DISTRIBUTOR", "27", "F", True),
    ("Konkan Medi Agencies", "DISTRIBUTOR", "30", "F", True),
    ("Ghataprabha Medical Agencies", "DISTRIBUTOR", "29", "F", True),
    ("HealthFirst Pharmacy, Kothrud", "PHARMACY", "27", "C", True),
    ("HealthFirst Pharmacy, Aundh", "PHARMACY", "27", "C", True),
    ("WellCare Pharmacy", "PHARMACY", "29", "C", True),
    ("CarePlus Pharmacy", "PHARMACY", "30", "F", True),
]


def customers(gstin, rng):
    out = []
    states = ["27"] * 28 + ["29"] * 8 + ["30"] * 4  # the medical shops
    rows = list(NAMED)
    words = list(SHOP_WORDS)
    rng.shuffle(words)
    for i, state in enumerate(states):
        name = f"{words[i % len(words)]} {SHOP_SUFFIXES[i % len(SHOP_SUFFIXES)]}"
        rows.append((name, "MEDICAL_SHOP", state, "P" if i % 3 else "F", i % 7 != 3))
    rows.sort(key=lambda row: (row[2] != "27", row[0]))  # home state first, then by name

    for i, (name, kind, state, holder, registered) in enumerate(rows):
        city, pin, district = PLACES[state][(i * 5) % len(PLACES[state])]
        person = PEOPLE[i % len(PEOPLE)]
        the_pan = pan(3000 + i, holder, person.split()[-1] if holder == "P" else name)
        licensed = kind not in ("CLINIC",)
        dl20, dl21 = licence(state, district, 900 + i) if licensed else (None, None)
        valid_to = None
        if licensed:
            valid_to = ["2027-12-31", "2028-06-30", "2029-03-31", "2028-09-30", "2027-06-30"][i % 5]
            if i in (9, 33):  # licences that have lapsed: wholesale bills to them are refused
                valid_to = ["2025-06-30", "2026-03-31"][i % 2]
        price_list = {"HOSPITAL": "PL-HOSP", "INSTITUTION": "PL-HOSP", "PHARMACY": "PL-CHAIN"}.get(kind)
        limit = {"HOSPITAL": "500000.00", "DISTRIBUTOR": "300000.00", "PHARMACY": "200000.00",
                 "INSTITUTION": "150000.00", "CLINIC": "25000.00"}.get(kind, ["50000.00", "75000.00", "100000.00"][i % 3])
        slug = "".join(c for c in name.lower() if c.isalnum())[:24]
        street = STREETS[i % len(STREETS)]
        addresses = [{"id": None, "addressType": "BILLING", "line1": f"Shop {1 + i % 12}, {street}",
                      "line2": None, "city": city, "pincode": pin, "stateCode": state, "isDefault": True}]
        if kind in ("HOSPITAL", "DISTRIBUTOR") or i % 9 == 0:
            addresses.append({"id": None, "addressType": "SHIPPING", "line1": f"Stores entrance, {street}",
                              "line2": "Receiving desk", "city": city, "pincode": pin, "stateCode": state,
                              "isDefault": True})
        out.append({
            "code": f"C{i + 1:05d}",
            "name": name,
            "customerType": kind,
            "contactPerson": person,
            "gstin": gstin(state, the_pan) if registered else None,
            "pan": the_pan if registered or holder != "P" else None,
            "drugLicenceNo": dl20,
            "drugLicenceNo2": dl21,
            "drugLicenceValidTo": valid_to,
            "phone": f"9{(822100000 + i * 104729) % 1000000000:09d}",
            "whatsappOptIn": i % 3 != 1,
            "email": f"{slug}@customers.example" if i % 4 != 2 else None,
            "stateCode": state,
            "creditLimit": limit,
            "creditDays": {"HOSPITAL": 45, "INSTITUTION": 60, "DISTRIBUTOR": 30, "CLINIC": 7}.get(kind, [15, 21, 30][i % 3]),
            "priceListCode": price_list,
            "defaultDiscountPct": "2" if kind == "DISTRIBUTOR" else "0",
            "status": "BLOCKED" if i == 21 else "INACTIVE" if i == 47 else "ACTIVE",
            "notes": "Blocked: cheque returned twice" if i == 21 else None,
            "addresses": addresses,
        })
    return out


def add_special_prices(customers, products, product_rate, rng):
    """A few agreed rates: hospitals on their regular injections, a distributor on fast movers."""
    injections = [p for p in products if p["dosageForm"] == "INJECTION"]
    tablets = [p for p in products if p["dosageForm"] == "TABLET"]
    for customer in customers:
        customer["specialPrices"] = []
    takers = [c for c in customers if c["customerType"] in ("HOSPITAL", "DISTRIBUTOR")][:3]
    for n, customer in enumerate(takers):
        pool = injections if customer["customerType"] == "HOSPITAL" else tablets
        for product in sorted(rng.sample(pool, 3), key=lambda p: p["code"]):
            customer["specialPrices"].append({"productCode": product["code"], "rate": product_rate(product, "0.92"),
                                              "discountPct": "0", "effectiveFrom": "2025-10-01"})
