"""The demo product range: real generic medicines and common counter items with their usual
strengths and packs. One line per product:

    generic | strength | form | category | schedule | hsn | pack | MRP per price pack | tax

form: a dosage-form key of FORMS; category: a product category of the workspace, or "-";
hsn: a key of HSN or the code itself; pack: see packs() in generate.py; tax: the GST profile
("MED" for the medicines' dated profile, else GST5, GST12 or GST18).
"""

FORMS = {
    "TAB": ("TABLET", "Tablet"),
    "CAP": ("CAPSULE", "Capsule"),
    "SYR": ("SYRUP", "Syrup"),
    "SUS": ("SUSPENSION", "Suspension"),
    "INJ": ("INJECTION", "Injection"),
    "OIN": ("OINTMENT", "Ointment"),
    "CRM": ("CREAM", "Cream"),
    "GEL": ("GEL", "Gel"),
    "DRP": ("DROPS", "Drops"),
    "INH": ("INHALER", "Inhaler"),
    "PWD": ("POWDER", "Powder"),
    "LOT": ("LOTION", "Lotion"),
    "SPR": ("SPRAY", "Nasal Spray"),
    "SOL": ("SOLUTION", "Solution"),
    "SAC": ("SACHET", "Sachet"),
    "DEV": ("DEVICE", ""),
    "OTH": ("OTHER", ""),
}

HSN = {
    "pen": "30041030",    # penicillins
    "abx": "30042099",    # other antibiotics
    "ins": "30043110",    # insulin
    "ster": "30043200",   # corticosteroids
    "horm": "30043990",   # other hormones
    "vit": "30045090",    # vitamins
    "mal": "30046000",    # antimalarials
    "gen": "30049099",    # other medicaments
    "adh": "30051090",    # adhesive dressings
    "cot": "30059010",    # cotton wool
    "band": "30059090",   # bandages, gauze
    "syr": "90183100",    # syringes
    "ndl": "90183220",    # needles, lancets
    "cath": "90183930",   # catheters, cannulae
    "med": "90189099",    # other medical instruments
}

LINES = """
Amoxicillin | 250 mg | CAP | Antibiotics | H | pen | S10 | 45.00 | MED
Amoxicillin | 500 mg | CAP | Antibiotics | H | pen | S10 | 82.00 | MED
Amoxicillin | 125 mg/5 ml | SUS | Antibiotics | H | pen | B:60 ml | 42.00 | MED
Amoxicillin + Clavulanic acid | 500 mg + 125 mg | TAB | Antibiotics | H | pen | S6 | 190.00 | MED
Amoxicillin + Clavulanic acid | 250 mg + 125 mg | TAB | Antibiotics | H | pen | S6 | 130.00 | MED
Amoxicillin + Clavulanic acid | 200 mg + 28.5 mg/5 ml | SUS | Antibiotics | H | pen | B:30 ml | 75.00 | MED
Ampicillin | 500 mg | CAP | Antibiotics | H | pen | S10 | 60.00 | MED
Cloxacillin | 500 mg | CAP | Antibiotics | H | pen | S10 | 70.00 | MED
Ampicillin + Cloxacillin | 250 mg + 250 mg | CAP | Antibiotics | H | pen | S10 | 85.00 | MED
Phenoxymethylpenicillin | 250 mg | TAB | Antibiotics | H | pen | S10 | 30.00 | MED
Benzathine penicillin | 12 lakh IU | INJ | Antibiotics | H | pen | V | 45.00 | MED
Azithromycin | 250 mg | TAB | Antibiotics | H | abx | S6 | 75.00 | MED
Azithromycin | 500 mg | TAB | Antibiotics | H | abx | S3 | 72.00 | MED
Azithromycin | 200 mg/5 ml | SUS | Antibiotics | H | abx | B:15 ml | 40.00 | MED
Clarithromycin | 250 mg | TAB | Antibiotics | H | abx | S10 | 190.00 | MED
Clarithromycin | 500 mg | TAB | Antibiotics | H | abx | S10 | 340.00 | MED
Erythromycin | 250 mg | TAB | Antibiotics | H | abx | S10 | 55.00 | MED
Roxithromycin | 150 mg | TAB | Antibiotics | H | abx | S10 | 98.00 | MED
Cefixime | 100 mg | TAB | Antibiotics | H | abx | S10 | 65.00 | MED
Cefixime | 200 mg | TAB | Antibiotics | H | abx | S10 | 110.00 | MED
Cefixime | 50 mg/5 ml | SUS | Antibiotics | H | abx | B:30 ml | 48.00 | MED
Cefpodoxime | 100 mg | TAB | Antibiotics | H1 | abx | S10 | 115.00 | MED
Cefpodoxime | 200 mg | TAB | Antibiotics | H1 | abx | S10 | 210.00 | MED
Cefuroxime | 250 mg | TAB | Antibiotics | H | abx | S10 | 290.00 | MED
Cefuroxime | 500 mg | TAB | Antibiotics | H | abx | S10 | 480.00 | MED
Cefadroxil | 500 mg | TAB | Antibiotics | H | abx | S10 | 95.00 | MED
Cephalexin | 250 mg | CAP | Antibiotics | H | abx | S10 | 62.00 | MED
Cephalexin | 500 mg | CAP | Antibiotics | H | abx | S10 | 110.00 | MED
Cefdinir | 300 mg | CAP | Antibiotics | H1 | abx | S10 | 310.00 | MED
Ceftriaxone | 500 mg | INJ | Antibiotics | H1 | abx | V | 38.00 | MED
Ceftriaxone | 1 g | INJ | Antibiotics | H1 | abx | V | 58.00 | MED
Cefotaxime | 1 g | INJ | Antibiotics | H1 | abx | V | 42.00 | MED
Cefoperazone + Sulbactam | 1 g + 1 g | INJ | Antibiotics | H1 | abx | V | 260.00 | MED
Ciprofloxacin | 250 mg | TAB | Antibiotics | H | abx | S10 | 28.00 | MED
Ciprofloxacin | 500 mg | TAB | Antibiotics | H | abx | S10 | 45.00 | MED
Ofloxacin | 200 mg | TAB | Antibiotics | H | abx | S10 | 52.00 | MED
Ofloxacin | 400 mg | TAB | Antibiotics | H | abx | S10 | 95.00 | MED
Levofloxacin | 500 mg | TAB | Antibiotics | H1 | abx | S10 | 80.00 | MED
Levofloxacin | 750 mg | TAB | Antibiotics | H1 | abx | S10 | 125.00 | MED
Moxifloxacin | 400 mg | TAB | Antibiotics | H1 | abx | S10 | 230.00 | MED
Norfloxacin | 400 mg | TAB | Antibiotics | H | abx | S10 | 40.00 | MED
Doxycycline | 100 mg | CAP | Antibiotics | H | abx | S10 | 48.00 | MED
Minocycline | 50 mg | CAP | Antibiotics | H | abx | S10 | 140.00 | MED
Tetracycline | 500 mg | CAP | Antibiotics | H | abx | S10 | 40.00 | MED
Sulfamethoxazole + Trimethoprim | 800 mg + 160 mg | TAB | Antibiotics | H | abx | S10 | 25.00 | MED
Sulfamethoxazole + Trimethoprim | 200 mg + 40 mg/5 ml | SUS | Antibiotics | H | abx | B:50 ml | 28.00 | MED
Nitrofurantoin | 100 mg | CAP | Antibiotics | H | abx | S10 | 130.00 | MED
Linezolid | 600 mg | TAB | Antibiotics | H | abx | S10 | 520.00 | MED
Metronidazole | 200 mg | TAB | Antibiotics | H | gen | S15 | 15.00 | MED
Metronidazole | 400 mg | TAB | Antibiotics | H | gen | S15 | 22.00 | MED
Metronidazole | 200 mg/5 ml | SUS | Antibiotics | H | gen | B:60 ml | 30.00 | MED
Tinidazole | 500 mg | TAB | Antibiotics | H | gen | S10 | 38.00 | MED
Ornidazole | 500 mg | TAB | Antibiotics | H | gen | S10 | 80.00 | MED
Ofloxacin + Ornidazole | 200 mg + 500 mg | TAB | Antibiotics | H | gen | S10 | 120.00 | MED
Secnidazole | 1 g | TAB | Antibiotics | H | gen | S4 | 60.00 | MED
Gentamicin | 80 mg/2 ml | INJ | Antibiotics | H | abx | A25 | 8.00 | MED
Amikacin | 500 mg/2 ml | INJ | Antibiotics | H | abx | V | 45.00 | MED
Vancomycin | 500 mg | INJ | Antibiotics | H | abx | V | 360.00 | MED
Meropenem | 1 g | INJ | Antibiotics | H1 | abx | V | 1200.00 | MED
Piperacillin + Tazobactam | 4 g + 0.5 g | INJ | Antibiotics | H | pen | V | 480.00 | MED
Rifampicin | 450 mg | CAP | Antibiotics | H1 | abx | S10 | 95.00 | MED
Isoniazid | 300 mg | TAB | Antibiotics | H1 | gen | S10 | 9.00 | MED
Ethambutol | 800 mg | TAB | Antibiotics | H1 | gen | S10 | 48.00 | MED
Pyrazinamide | 750 mg | TAB | Antibiotics | H1 | gen | S10 | 55.00 | MED
Moxifloxacin | 0.5% w/v | DRP | Antibiotics | H | abx | B:5 ml | 110.00 | MED
Ciprofloxacin | 0.3% w/v | DRP | Antibiotics | H | abx | B:5 ml | 25.00 | MED
Tobramycin | 0.3% w/v | DRP | Antibiotics | H | abx | B:5 ml | 60.00 | MED
Fluconazole | 150 mg | TAB | Dermatology | H | gen | S4 | 42.00 | MED
Itraconazole | 100 mg | CAP | Dermatology | H | gen | S10 | 250.00 | MED
Terbinafine | 250 mg | TAB | Dermatology | H | gen | S10 | 190.00 | MED
Griseofulvin | 250 mg | TAB | Dermatology | H | gen | S10 | 60.00 | MED
Acyclovir | 400 mg | TAB | - | H | gen | S10 | 95.00 | MED
Acyclovir | 800 mg | TAB | - | H | gen | S10 | 165.00 | MED
Valacyclovir | 500 mg | TAB | - | H | gen | S10 | 340.00 | MED
Oseltamivir | 75 mg | CAP | - | H | gen | S10 | 560.00 | MED
Albendazole | 400 mg | TAB | - | H | gen | S1 | 12.00 | MED
Albendazole | 200 mg/5 ml | SUS | - | H | gen | B:10 ml | 20.00 | MED
Mebendazole | 100 mg | TAB | - | H | gen | S6 | 22.00 | MED
Ivermectin | 12 mg | TAB | - | H | gen | S10 | 110.00 | MED
Hydroxychloroquine | 200 mg | TAB | - | H | mal | S10 | 65.00 | MED
Hydroxychloroquine | 400 mg | TAB | - | H | mal | S10 | 120.00 | MED
Chloroquine | 250 mg | TAB | - | H | mal | S10 | 14.00 | MED
Artemether + Lumefantrine | 80 mg + 480 mg | TAB | - | H | mal | S6 | 220.00 | MED
Primaquine | 7.5 mg | TAB | - | H | mal | S10 | 18.00 | MED
Paracetamol | 500 mg | TAB | Analgesics | NONE | gen | S15 | 20.00 | MED
Paracetamol | 650 mg | TAB | Analgesics | NONE | gen | S15 | 30.00 | MED
Paracetamol | 125 mg/5 ml | SYR | Analgesics | NONE | gen | B:60 ml | 28.00 | MED
Paracetamol | 250 mg/5 ml | SUS | Analgesics | NONE | gen | B:60 ml | 38.00 | MED
Paracetamol | 100 mg/ml | DRP | Analgesics | NONE | gen | B:15 ml | 28.00 | MED
Paracetamol | 150 mg/ml | INJ | Analgesics | H | gen | A25 | 12.00 | MED
Ibuprofen | 200 mg | TAB | Analgesics | H | gen | S10 | 12.00 | MED
Ibuprofen | 400 mg | TAB | Analgesics | H | gen | S15 | 18.00 | MED
Ibuprofen | 100 mg/5 ml | SUS | Analgesics | H | gen | B:60 ml | 30.00 | MED
Ibuprofen + Paracetamol | 400 mg + 325 mg | TAB | Analgesics | H | gen | S15 | 30.00 | MED
Diclofenac | 50 mg | TAB | Analgesics | H | gen | S10 | 20.00 | MED
Diclofenac | 100 mg SR | TAB | Analgesics | H | gen | S10 | 40.00 | MED
Diclofenac | 75 mg/ml | INJ | Analgesics | H | gen | A25 | 10.00 | MED
Diclofenac diethylamine | 1.16% w/w | GEL | Analgesics | NONE | gen | T:30 g | 110.00 | MED
Aceclofenac | 100 mg | TAB | Analgesics | H | gen | S10 | 40.00 | MED
Aceclofenac + Paracetamol | 100 mg + 325 mg | TAB | Analgesics | H | gen | S10 | 45.00 | MED
Aceclofenac + Paracetamol + Serratiopeptidase | 100 mg + 325 mg + 15 mg | TAB | Analgesics | H | gen | S10 | 98.00 | MED
Naproxen | 250 mg | TAB | Analgesics | H | gen | S10 | 32.00 | MED
Naproxen | 500 mg | TAB | Analgesics | H | gen | S10 | 58.00 | MED
Mefenamic acid | 500 mg | TAB | Analgesics | H | gen | S10 | 35.00 | MED
Mefenamic acid | 100 mg/5 ml | SUS | Analgesics | H | gen | B:60 ml | 40.00 | MED
Etoricoxib | 90 mg | TAB | Analgesics | H | gen | S10 | 150.00 | MED
Etoricoxib | 120 mg | TAB | Analgesics | H | gen | S10 | 190.00 | MED
Piroxicam | 20 mg | CAP | Analgesics | H | gen | S10 | 22.00 | MED
Ketorolac | 10 mg | TAB | Analgesics | H | gen | S10 | 40.00 | MED
Tramadol | 50 mg | CAP | Analgesics | H1 | gen | S10 | 45.00 | MED
Tramadol + Paracetamol | 37.5 mg + 325 mg | TAB | Analgesics | H1 | gen | S10 | 95.00 | MED
Tapentadol | 50 mg | TAB | Analgesics | H | gen | S10 | 150.00 | MED
Thiocolchicoside | 4 mg | CAP | Analgesics | H | gen | S10 | 150.00 | MED
Thiocolchicoside + Aceclofenac | 4 mg + 100 mg | TAB | Analgesics | H | gen | S10 | 160.00 | MED
Colchicine | 0.5 mg | TAB | Analgesics | H | gen | S10 | 30.00 | MED
Febuxostat | 40 mg | TAB | Analgesics | H | gen | S10 | 120.00 | MED
Allopurinol | 100 mg | TAB | Analgesics | H | gen | S10 | 20.00 | MED
Sumatriptan | 50 mg | TAB | Analgesics | H | gen | S10 | 250.00 | MED
Methyl salicylate + Menthol | 10% + 5% w/w | OIN | Analgesics | NONE | gen | T:30 g | 85.00 | MED
Pregabalin | 75 mg | CAP | - | H | gen | S10 | 150.00 | MED
Pregabalin | 150 mg | CAP | - | H | gen | S10 | 230.00 | MED
Gabapentin | 300 mg | TAB | - | H | gen | S10 | 180.00 | MED
Amlodipine | 2.5 mg | TAB | Cardiac | H | gen | S10 | 14.00 | MED
Amlodipine | 5 mg | TAB | Cardiac | H | gen | S15 | 28.00 | MED
Amlodipine | 10 mg | TAB | Cardiac | H | gen | S15 | 48.00 | MED
Atenolol | 25 mg | TAB | Cardiac | H | gen | S14 | 16.00 | MED
Atenolol | 50 mg | TAB | Cardiac | H | gen | S14 | 25.00 | MED
Metoprolol succinate | 25 mg ER | TAB | Cardiac | H | gen | S10 | 70.00 | MED
Metoprolol succinate | 50 mg ER | TAB | Cardiac | H | gen | S10 | 105.00 | MED
Metoprolol tartrate | 50 mg | TAB | Cardiac | H | gen | S10 | 30.00 | MED
Bisoprolol | 2.5 mg | TAB | Cardiac | H | gen | S10 | 55.00 | MED
Bisoprolol | 5 mg | TAB | Cardiac | H | gen | S10 | 90.00 | MED
Carvedilol | 6.25 mg | TAB | Cardiac | H | gen | S10 | 55.00 | MED
Carvedilol | 12.5 mg | TAB | Cardiac | H | gen | S10 | 85.00 | MED
Propranolol | 10 mg | TAB | Cardiac | H | gen | S10 | 12.00 | MED
Propranolol | 40 mg | TAB | Cardiac | H | gen | S10 | 25.00 | MED
Nebivolol | 5 mg | TAB | Cardiac | H | gen | S10 | 110.00 | MED
Telmisartan | 20 mg | TAB | Cardiac | H | gen | S15 | 38.00 | MED
Telmisartan | 40 mg | TAB | Cardiac | H | gen | S15 | 60.00 | MED
Telmisartan | 80 mg | TAB | Cardiac | H | gen | S15 | 110.00 | MED
Telmisartan + Hydrochlorothiazide | 40 mg + 12.5 mg | TAB | Cardiac | H | gen | S15 | 85.00 | MED
Telmisartan + Amlodipine | 40 mg + 5 mg | TAB | Cardiac | H | gen | S15 | 95.00 | MED
Losartan | 25 mg | TAB | Cardiac | H | gen | S10 | 26.00 | MED
Losartan | 50 mg | TAB | Cardiac | H | gen | S10 | 45.00 | MED
Losartan + Hydrochlorothiazide | 50 mg + 12.5 mg | TAB | Cardiac | H | gen | S10 | 60.00 | MED
Olmesartan | 20 mg | TAB | Cardiac | H | gen | S10 | 95.00 | MED
Olmesartan | 40 mg | TAB | Cardiac | H | gen | S10 | 160.00 | MED
Valsartan | 80 mg | TAB | Cardiac | H | gen | S10 | 110.00 | MED
Ramipril | 2.5 mg | CAP | Cardiac | H | gen | S10 | 60.00 | MED
Ramipril | 5 mg | CAP | Cardiac | H | gen | S10 | 95.00 | MED
Enalapril | 5 mg | TAB | Cardiac | H | gen | S10 | 22.00 | MED
Lisinopril | 5 mg | TAB | Cardiac | H | gen | S10 | 40.00 | MED
Cilnidipine | 10 mg | TAB | Cardiac | H | gen | S10 | 85.00 | MED
Nifedipine | 20 mg SR | TAB | Cardiac | H | gen | S10 | 30.00 | MED
Hydrochlorothiazide | 12.5 mg | TAB | Cardiac | H | gen | S10 | 15.00 | MED
Chlorthalidone | 12.5 mg | TAB | Cardiac | H | gen | S10 | 40.00 | MED
Furosemide | 40 mg | TAB | Cardiac | H | gen | S15 | 15.00 | MED
Furosemide | 10 mg/ml | INJ | Cardiac | H | gen | A25 | 7.00 | MED
Torsemide | 10 mg | TAB | Cardiac | H | gen | S15 | 65.00 | MED
Torsemide | 20 mg | TAB | Cardiac | H | gen | S15 | 100.00 | MED
Spironolactone | 25 mg | TAB | Cardiac | H | gen | S15 | 35.00 | MED
Atorvastatin | 10 mg | TAB | Cardiac | H | gen | S15 | 55.00 | MED
Atorvastatin | 20 mg | TAB | Cardiac | H | gen | S15 | 95.00 | MED
Atorvastatin | 40 mg | TAB | Cardiac | H | gen | S15 | 170.00 | MED
Atorvastatin | 80 mg | TAB | Cardiac | H | gen | S10 | 190.00 | MED
Rosuvastatin | 5 mg | TAB | Cardiac | H | gen | S10 | 70.00 | MED
Rosuvastatin | 10 mg | TAB | Cardiac | H | gen | S15 | 140.00 | MED
Rosuvastatin | 20 mg | TAB | Cardiac | H | gen | S15 | 260.00 | MED
Fenofibrate | 160 mg | TAB | Cardiac | H | gen | S10 | 120.00 | MED
Ezetimibe | 10 mg | TAB | Cardiac | H | gen | S10 | 130.00 | MED
Clopidogrel | 75 mg | TAB | Cardiac | H | gen | S15 | 100.00 | MED
Aspirin | 75 mg | TAB | Cardiac | NONE | gen | S14 | 5.00 | MED
Aspirin | 150 mg | TAB | Cardiac | NONE | gen | S14 | 7.00 | MED
Clopidogrel + Aspirin | 75 mg + 75 mg | CAP | Cardiac | H | gen | S15 | 80.00 | MED
Prasugrel | 10 mg | TAB | Cardiac | H | gen | S10 | 110.00 | MED
Ticagrelor | 90 mg | TAB | Cardiac | H | gen | S14 | 480.00 | MED
Warfarin | 5 mg | TAB | Cardiac | H | gen | S10 | 40.00 | MED
Apixaban | 5 mg | TAB | Cardiac | H | gen | S10 | 380.00 | MED
Digoxin | 0.25 mg | TAB | Cardiac | H | gen | S10 | 10.00 | MED
Isosorbide mononitrate | 20 mg | TAB | Cardiac | H | gen | S10 | 25.00 | MED
Isosorbide dinitrate | 5 mg | TAB | Cardiac | H | gen | S10 | 8.00 | MED
Nitroglycerin | 2.6 mg CR | TAB | Cardiac | H | gen | S10 | 30.00 | MED
Ranolazine | 500 mg ER | TAB | Cardiac | H | gen | S10 | 180.00 | MED
Trimetazidine | 35 mg MR | TAB | Cardiac | H | gen | S10 | 110.00 | MED
Amiodarone | 200 mg | TAB | Cardiac | H | gen | S10 | 110.00 | MED
Ivabradine | 5 mg | TAB | Cardiac | H | gen | S10 | 160.00 | MED
Sacubitril + Valsartan | 24 mg + 26 mg | TAB | Cardiac | H | gen | S14 | 430.00 | MED
Heparin | 5000 IU/ml | INJ | Cardiac | H | gen | V | 320.00 | MED
Enoxaparin | 40 mg/0.4 ml | INJ | Cardiac | H | gen | PFS | 380.00 | MED
Metformin | 500 mg | TAB | Diabetic | H | gen | S20 | 25.00 | MED
Metformin | 500 mg SR | TAB | Diabetic | H | gen | S15 | 30.00 | MED
Metformin | 850 mg | TAB | Diabetic | H | gen | S15 | 30.00 | MED
Metformin | 1000 mg SR | TAB | Diabetic | H | gen | S10 | 45.00 | MED
Glimepiride | 1 mg | TAB | Diabetic | H | gen | S10 | 40.00 | MED
Glimepiride | 2 mg | TAB | Diabetic | H | gen | S10 | 70.00 | MED
Glimepiride + Metformin | 1 mg + 500 mg | TAB | Diabetic | H | gen | S15 | 70.00 | MED
Glimepiride + Metformin | 2 mg + 500 mg | TAB | Diabetic | H | gen | S15 | 100.00 | MED
Gliclazide | 80 mg | TAB | Diabetic | H | gen | S10 | 60.00 | MED
Glipizide | 5 mg | TAB | Diabetic | H | gen | S10 | 14.00 | MED
Sitagliptin | 50 mg | TAB | Diabetic | H | gen | S10 | 150.00 | MED
Sitagliptin | 100 mg | TAB | Diabetic | H | gen | S10 | 250.00 | MED
Sitagliptin + Metformin | 50 mg + 500 mg | TAB | Diabetic | H | gen | S15 | 250.00 | MED
Vildagliptin | 50 mg | TAB | Diabetic | H | gen | S15 | 200.00 | MED
Vildagliptin + Metformin | 50 mg + 500 mg | TAB | Diabetic | H | gen | S15 | 260.00 | MED
Teneligliptin | 20 mg | TAB | Diabetic | H | gen | S15 | 150.00 | MED
Dapagliflozin | 10 mg | TAB | Diabetic | H | gen | S10 | 300.00 | MED
Empagliflozin | 10 mg | TAB | Diabetic | H | gen | S10 | 350.00 | MED
Empagliflozin | 25 mg | TAB | Diabetic | H | gen | S10 | 480.00 | MED
Pioglitazone | 15 mg | TAB | Diabetic | H | gen | S10 | 50.00 | MED
Voglibose | 0.3 mg | TAB | Diabetic | H | gen | S10 | 120.00 | MED
Acarbose | 50 mg | TAB | Diabetic | H | gen | S10 | 100.00 | MED
Insulin human regular | 40 IU/ml, 10 ml | INJ | Diabetic | H | ins | V | 170.00 | GST5
Insulin human isophane | 40 IU/ml, 10 ml | INJ | Diabetic | H | ins | V | 170.00 | GST5
Insulin human premix 30/70 | 40 IU/ml, 10 ml | INJ | Diabetic | H | ins | V | 175.00 | GST5
Insulin glargine | 100 IU/ml, 3 ml | INJ | Diabetic | H | ins | V | 620.00 | GST5
Insulin aspart | 100 IU/ml, 3 ml | INJ | Diabetic | H | ins | V | 450.00 | GST5
Insulin lispro | 100 IU/ml, 3 ml | INJ | Diabetic | H | ins | V | 560.00 | GST5
Pantoprazole | 20 mg | TAB | Gastro | H | gen | S15 | 70.00 | MED
Pantoprazole | 40 mg | TAB | Gastro | H | gen | S15 | 120.00 | MED
Pantoprazole | 40 mg | INJ | Gastro | H | gen | V | 55.00 | MED
Pantoprazole + Domperidone | 40 mg + 30 mg SR | CAP | Gastro | H | gen | S10 | 140.00 | MED
Omeprazole | 20 mg | CAP | Gastro | H | gen | S15 | 40.00 | MED
Rabeprazole | 20 mg | TAB | Gastro | H | gen | S15 | 110.00 | MED
Rabeprazole + Domperidone | 20 mg + 30 mg SR | CAP | Gastro | H | gen | S10 | 130.00 | MED
Esomeprazole | 40 mg | TAB | Gastro | H | gen | S10 | 130.00 | MED
Lansoprazole | 30 mg | CAP | Gastro | H | gen | S15 | 60.00 | MED
Famotidine | 20 mg | TAB | Gastro | H | gen | S10 | 20.00 | MED
Famotidine | 40 mg | TAB | Gastro | H | gen | S10 | 35.00 | MED
Domperidone | 10 mg | TAB | Gastro | H | gen | S10 | 35.00 | MED
Domperidone | 1 mg/ml | SUS | Gastro | H | gen | B:30 ml | 40.00 | MED
Ondansetron | 4 mg | TAB | Gastro | H | gen | S10 | 55.00 | MED
Ondansetron | 8 mg | TAB | Gastro | H | gen | S10 | 95.00 | MED
Ondansetron | 2 mg/5 ml | SYR | Gastro | H | gen | B:30 ml | 38.00 | MED
Ondansetron | 2 mg/ml | INJ | Gastro | H | gen | A25 | 14.00 | MED
Metoclopramide | 10 mg | TAB | Gastro | H | gen | S10 | 12.00 | MED
Itopride | 50 mg | TAB | Gastro | H | gen | S10 | 170.00 | MED
Dicyclomine | 20 mg | TAB | Gastro | H | gen | S10 | 35.00 | MED
Dicyclomine + Mefenamic acid | 10 mg + 250 mg | TAB | Gastro | H | gen | S10 | 55.00 | MED
Drotaverine | 80 mg | TAB | Gastro | H | gen | S10 | 95.00 | MED
Hyoscine butylbromide | 10 mg | TAB | Gastro | H | gen | S10 | 45.00 | MED
Loperamide | 2 mg | CAP | Gastro | H | gen | S10 | 20.00 | MED
Racecadotril | 100 mg | CAP | Gastro | H | gen | S10 | 110.00 | MED
Lactulose | 3.35 g/5 ml | SOL | Gastro | NONE | gen | B:100 ml | 150.00 | MED
Bisacodyl | 5 mg | TAB | Gastro | NONE | gen | S10 | 12.00 | MED
Sennosides | 8.6 mg | TAB | Gastro | NONE | gen | S10 | 15.00 | MED
Ispaghula husk | 3.5 g | SAC | Gastro | NONE | gen | SA | 15.00 | MED
Aluminium hydroxide + Magnesium hydroxide + Simethicone | 250 mg + 250 mg + 50 mg/5 ml | SUS | Gastro | NONE | gen | B:170 ml | 110.00 | MED
Sodium bicarbonate + Citric acid + Sodium carbonate | 2.32 g + 2.18 g + 0.5 g | SAC | Gastro | NONE | gen | SA | 10.00 | MED
Sucralfate | 1 g | TAB | Gastro | H | gen | S10 | 120.00 | MED
Sucralfate | 1 g/10 ml | SUS | Gastro | H | gen | B:200 ml | 150.00 | MED
Ursodeoxycholic acid | 150 mg | TAB | Gastro | H | gen | S10 | 200.00 | MED
Ursodeoxycholic acid | 300 mg | TAB | Gastro | H | gen | S10 | 360.00 | MED
Mesalazine | 400 mg | TAB | Gastro | H | gen | S10 | 150.00 | MED
Rifaximin | 400 mg | TAB | Gastro | H | gen | S10 | 230.00 | MED
Rifaximin | 550 mg | TAB | Gastro | H | gen | S10 | 360.00 | MED
Saccharomyces boulardii | 250 mg | CAP | Gastro | NONE | gen | S10 | 110.00 | MED
Lactic acid bacillus | 120 million spores | CAP | Gastro | NONE | gen | S10 | 60.00 | MED
Simethicone | 40 mg/ml | DRP | Gastro | NONE | gen | B:15 ml | 70.00 | MED
Oral rehydration salts | 21.8 g | SAC | OTC and wellness | NONE | gen | SA | 22.00 | MED
Oral rehydration salts, orange | 21.8 g | SAC | OTC and wellness | NONE | gen | SA | 24.00 | MED
Oral rehydration salts, ready to drink | 200 ml | SOL | OTC and wellness | NONE | gen | B:200 ml | 38.00 | MED
Zinc sulphate | 20 mg | TAB | OTC and wellness | NONE | gen | S10 | 18.00 | MED
Cetirizine | 10 mg | TAB | Respiratory | NONE | gen | S10 | 18.00 | MED
Cetirizine | 5 mg/5 ml | SYR | Respiratory | NONE | gen | B:60 ml | 35.00 | MED
Levocetirizine | 5 mg | TAB | Respiratory | H | gen | S10 | 45.00 | MED
Levocetirizine | 2.5 mg/5 ml | SYR | Respiratory | H | gen | B:60 ml | 50.00 | MED
Fexofenadine | 120 mg | TAB | Respiratory | H | gen | S10 | 180.00 | MED
Fexofenadine | 180 mg | TAB | Respiratory | H | gen | S10 | 230.00 | MED
Loratadine | 10 mg | TAB | Respiratory | NONE | gen | S10 | 45.00 | MED
Desloratadine | 5 mg | TAB | Respiratory | H | gen | S10 | 120.00 | MED
Montelukast | 10 mg | TAB | Respiratory | H | gen | S10 | 180.00 | MED
Montelukast + Levocetirizine | 10 mg + 5 mg | TAB | Respiratory | H | gen | S10 | 190.00 | MED
Montelukast + Levocetirizine | 4 mg + 2.5 mg/5 ml | SYR | Respiratory | H | gen | B:60 ml | 95.00 | MED
Chlorpheniramine | 4 mg | TAB | Respiratory | G | gen | S10 | 6.00 | MED
Chlorpheniramine + Phenylephrine + Paracetamol | 2 mg + 10 mg + 500 mg | TAB | Respiratory | NONE | gen | S10 | 40.00 | MED
Ambroxol | 30 mg/5 ml | SYR | Respiratory | H | gen | B:100 ml | 75.00 | MED
Ambroxol + Guaifenesin + Terbutaline | 15 mg + 50 mg + 1.25 mg/5 ml | SYR | Respiratory | H | gen | B:100 ml | 110.00 | MED
Dextromethorphan + Chlorpheniramine | 10 mg + 2 mg/5 ml | SYR | Respiratory | H | gen | B:100 ml | 105.00 | MED
Diphenhydramine + Ammonium chloride + Sodium citrate + Menthol | 14.08 mg + 138 mg + 57.03 mg + 1.14 mg/5 ml | SYR | Respiratory | NONE | gen | B:100 ml | 95.00 | MED
Guaifenesin | 100 mg/5 ml | SYR | Respiratory | NONE | gen | B:100 ml | 90.00 | MED
Levosalbutamol + Ambroxol + Guaifenesin | 1 mg + 30 mg + 50 mg/5 ml | SYR | Respiratory | H | gen | B:100 ml | 115.00 | MED
Amylmetacresol + Dichlorobenzyl alcohol | 0.6 mg + 1.2 mg | TAB | Respiratory | NONE | gen | S8 | 40.00 | MED
Salbutamol | 2 mg | TAB | Respiratory | H | gen | S10 | 8.00 | MED
Salbutamol | 4 mg | TAB | Respiratory | H | gen | S10 | 10.00 | MED
Salbutamol | 2 mg/5 ml | SYR | Respiratory | H | gen | B:100 ml | 20.00 | MED
Salbutamol | 100 mcg/dose | INH | Respiratory | H | gen | INH | 145.00 | MED
Budesonide | 200 mcg/dose | INH | Respiratory | H | ster | INH | 320.00 | MED
Formoterol + Budesonide | 6 mcg + 200 mcg/dose | INH | Respiratory | H | ster | INH | 420.00 | MED
Salmeterol + Fluticasone | 25 mcg + 250 mcg/dose | INH | Respiratory | H | ster | INH | 560.00 | MED
Tiotropium | 9 mcg/dose | INH | Respiratory | H | gen | INH | 520.00 | MED
Ipratropium | 20 mcg/dose | INH | Respiratory | H | gen | INH | 200.00 | MED
Budesonide | 0.5 mg/2 ml respules | SOL | Respiratory | H | ster | A20 | 22.00 | MED
Levosalbutamol | 0.63 mg/2.5 ml respules | SOL | Respiratory | H | gen | A20 | 12.00 | MED
Ipratropium + Levosalbutamol | 500 mcg + 1.25 mg/2.5 ml | SOL | Respiratory | H | gen | A20 | 18.00 | MED
Theophylline + Etofylline | 23 mg + 77 mg | TAB | Respiratory | H | gen | S30 | 20.00 | MED
Doxofylline | 400 mg | TAB | Respiratory | H | gen | S10 | 130.00 | MED
Xylometazoline | 0.1% w/v | DRP | Respiratory | NONE | gen | B:10 ml | 60.00 | MED
Xylometazoline, paediatric | 0.05% w/v | DRP | Respiratory | NONE | gen | B:10 ml | 55.00 | MED
Oxymetazoline | 0.05% w/v | SPR | Respiratory | NONE | gen | B:10 ml | 95.00 | MED
Fluticasone | 50 mcg/dose | SPR | Respiratory | H | ster | B:120 doses | 360.00 | MED
Sodium chloride | 0.65% w/v | DRP | Respiratory | NONE | gen | B:20 ml | 45.00 | MED
Prednisolone | 5 mg | TAB | - | H | ster | S10 | 10.00 | MED
Prednisolone | 10 mg | TAB | - | H | ster | S10 | 18.00 | MED
Prednisolone | 20 mg | TAB | - | H | ster | S10 | 32.00 | MED
Methylprednisolone | 4 mg | TAB | - | H | ster | S10 | 60.00 | MED
Methylprednisolone | 8 mg | TAB | - | H | ster | S10 | 110.00 | MED
Methylprednisolone | 16 mg | TAB | - | H | ster | S10 | 190.00 | MED
Dexamethasone | 0.5 mg | TAB | - | H | ster | S20 | 6.00 | MED
Dexamethasone | 4 mg/ml | INJ | - | H | ster | V | 12.00 | MED
Deflazacort | 6 mg | TAB | - | H | ster | S10 | 90.00 | MED
Hydrocortisone | 100 mg | INJ | - | H | ster | V | 55.00 | MED
Betamethasone | 0.5 mg | TAB | - | H | ster | S20 | 8.00 | MED
Cholecalciferol | 60000 IU | CAP | Vitamins and supplements | NONE | vit | S4 | 120.00 | MED
Cholecalciferol | 60000 IU granules | SAC | Vitamins and supplements | NONE | vit | SA | 55.00 | MED
Calcium carbonate + Vitamin D3 | 500 mg + 250 IU | TAB | Vitamins and supplements | NONE | vit | S15 | 100.00 | MED
Vitamin B complex + Vitamin C | - | CAP | Vitamins and supplements | NONE | vit | S20 | 45.00 | MED
Multivitamin + Multimineral | - | TAB | Vitamins and supplements | NONE | vit | S15 | 110.00 | MED
Multivitamin + Multimineral | - | SYR | Vitamins and supplements | NONE | vit | B:200 ml | 120.00 | MED
Calcium + Vitamin D3 | 250 mg + 125 IU/5 ml | SUS | Vitamins and supplements | NONE | vit | B:200 ml | 150.00 | MED
Ferrous ascorbate + Folic acid | 100 mg + 1.5 mg | TAB | Vitamins and supplements | NONE | gen | S10 | 120.00 | MED
Ferrous sulphate + Folic acid | 100 mg + 0.5 mg | TAB | Vitamins and supplements | NONE | gen | S10 | 15.00 | MED
Folic acid | 5 mg | TAB | Vitamins and supplements | NONE | vit | S10 | 20.00 | MED
Methylcobalamin | 1500 mcg | TAB | Vitamins and supplements | NONE | vit | S10 | 120.00 | MED
Methylcobalamin + Alpha lipoic acid + Pyridoxine + Folic acid | 1500 mcg + 100 mg + 3 mg + 1.5 mg | CAP | Vitamins and supplements | NONE | vit | S10 | 190.00 | MED
Ascorbic acid | 500 mg chewable | TAB | Vitamins and supplements | NONE | vit | S15 | 30.00 | MED
Tocopheryl acetate | 400 mg | CAP | Vitamins and supplements | NONE | vit | S10 | 35.00 | MED
Omega-3 fatty acids | 1000 mg | CAP | Vitamins and supplements | NONE | gen | S10 | 150.00 | MED
Biotin | 10 mg | TAB | Vitamins and supplements | NONE | vit | S10 | 180.00 | MED
Iron sucrose | 100 mg/5 ml | INJ | Vitamins and supplements | H | gen | A25 | 250.00 | MED
Clotrimazole | 1% w/w | CRM | Dermatology | NONE | gen | T:15 g | 60.00 | MED
Clotrimazole + Beclomethasone | 1% + 0.025% w/w | CRM | Dermatology | H | gen | T:15 g | 75.00 | MED
Clotrimazole | 1% w/w | PWD | Dermatology | NONE | gen | B:75 g | 95.00 | MED
Miconazole | 2% w/w | CRM | Dermatology | NONE | gen | T:15 g | 55.00 | MED
Ketoconazole | 2% w/w | CRM | Dermatology | NONE | gen | T:15 g | 130.00 | MED
Ketoconazole | 2% w/v shampoo | LOT | Dermatology | NONE | gen | B:100 ml | 190.00 | MED
Luliconazole | 1% w/w | CRM | Dermatology | H | gen | T:20 g | 260.00 | MED
Terbinafine | 1% w/w | CRM | Dermatology | NONE | gen | T:15 g | 140.00 | MED
Mupirocin | 2% w/w | OIN | Dermatology | H | abx | T:5 g | 110.00 | MED
Fusidic acid | 2% w/w | CRM | Dermatology | H | abx | T:15 g | 190.00 | MED
Silver sulfadiazine | 1% w/w | CRM | Dermatology | H | gen | T:20 g | 70.00 | MED
Povidone-iodine | 5% w/w | OIN | Dermatology | NONE | gen | T:15 g | 65.00 | MED
Povidone-iodine | 10% w/v | SOL | Dermatology | NONE | gen | B:100 ml | 85.00 | MED
Betamethasone valerate | 0.1% w/w | CRM | Dermatology | H | ster | T:15 g | 30.00 | MED
Clobetasol propionate | 0.05% w/w | CRM | Dermatology | H | ster | T:15 g | 95.00 | MED
Mometasone | 0.1% w/w | CRM | Dermatology | H | ster | T:10 g | 175.00 | MED
Hydrocortisone | 1% w/w | CRM | Dermatology | H | ster | T:15 g | 45.00 | MED
Calamine | 15% w/v | LOT | Dermatology | NONE | gen | B:100 ml | 85.00 | MED
Permethrin | 5% w/w | CRM | Dermatology | H | gen | T:30 g | 140.00 | MED
Benzoyl peroxide | 2.5% w/w | GEL | Dermatology | NONE | gen | T:20 g | 130.00 | MED
Adapalene | 0.1% w/w | GEL | Dermatology | H | gen | T:15 g | 190.00 | MED
Clindamycin | 1% w/w | GEL | Dermatology | H | abx | T:20 g | 170.00 | MED
Tretinoin | 0.025% w/w | CRM | Dermatology | H | gen | T:20 g | 150.00 | MED
Urea + Lactic acid | 10% + 10% w/w | CRM | Dermatology | NONE | gen | T:50 g | 220.00 | MED
Acyclovir | 5% w/w | CRM | Dermatology | H | gen | T:5 g | 70.00 | MED
Lidocaine | 2% w/w | GEL | Dermatology | H | gen | T:30 g | 60.00 | MED
Minoxidil | 5% w/v | SOL | Dermatology | H | gen | B:60 ml | 650.00 | MED
Light liquid paraffin + White soft paraffin | 10% + 10% w/w | LOT | Dermatology | NONE | 33049990 | B:100 ml | 190.00 | GST18
Carboxymethylcellulose | 0.5% w/v | DRP | - | NONE | gen | B:10 ml | 160.00 | MED
Olopatadine | 0.1% w/v | DRP | - | H | gen | B:5 ml | 180.00 | MED
Timolol | 0.5% w/v | DRP | - | H | gen | B:5 ml | 65.00 | MED
Paradichlorobenzene + Benzocaine + Chlorbutol + Turpentine oil | 2% + 2.7% + 5% + 15% | DRP | - | NONE | gen | B:10 ml | 75.00 | MED
Alprazolam | 0.25 mg | TAB | - | H1 | gen | S10 | 20.00 | MED
Alprazolam | 0.5 mg | TAB | - | H1 | gen | S10 | 30.00 | MED
Clonazepam | 0.5 mg | TAB | - | H | gen | S10 | 40.00 | MED
Diazepam | 5 mg | TAB | - | H1 | gen | S10 | 15.00 | MED
Zolpidem | 10 mg | TAB | - | H1 | gen | S10 | 110.00 | MED
Escitalopram | 10 mg | TAB | - | H | gen | S10 | 95.00 | MED
Sertraline | 50 mg | TAB | - | H | gen | S10 | 80.00 | MED
Fluoxetine | 20 mg | CAP | - | H | gen | S10 | 45.00 | MED
Amitriptyline | 10 mg | TAB | - | H | gen | S10 | 20.00 | MED
Amitriptyline | 25 mg | TAB | - | H | gen | S10 | 30.00 | MED
Olanzapine | 5 mg | TAB | - | H | gen | S10 | 45.00 | MED
Risperidone | 2 mg | TAB | - | H | gen | S10 | 40.00 | MED
Quetiapine | 25 mg | TAB | - | H | gen | S10 | 60.00 | MED
Levetiracetam | 500 mg | TAB | - | H | gen | S10 | 150.00 | MED
Sodium valproate | 500 mg CR | TAB | - | H | gen | S10 | 100.00 | MED
Phenytoin | 100 mg | TAB | - | H | gen | S10 | 15.00 | MED
Carbamazepine | 200 mg | TAB | - | H | gen | S10 | 25.00 | MED
Donepezil | 5 mg | TAB | - | H | gen | S10 | 110.00 | MED
Flunarizine | 10 mg | TAB | - | H | gen | S10 | 45.00 | MED
Betahistine | 16 mg | TAB | - | H | gen | S10 | 130.00 | MED
Cinnarizine | 25 mg | TAB | - | H | gen | S10 | 30.00 | MED
Hydroxyzine | 25 mg | TAB | - | H | gen | S15 | 80.00 | MED
Levothyroxine | 25 mcg | TAB | - | H | horm | N100 | 110.00 | MED
Levothyroxine | 50 mcg | TAB | - | H | horm | N100 | 135.00 | MED
Levothyroxine | 100 mcg | TAB | - | H | horm | N100 | 185.00 | MED
Carbimazole | 5 mg | TAB | - | H | gen | S10 | 30.00 | MED
Norethisterone | 5 mg | TAB | - | H | horm | S10 | 60.00 | MED
Progesterone, natural micronised | 200 mg | CAP | - | H | horm | S10 | 360.00 | MED
Medroxyprogesterone | 10 mg | TAB | - | H | horm | S10 | 80.00 | MED
Dydrogesterone | 10 mg | TAB | - | H | horm | S10 | 580.00 | MED
Clomiphene | 50 mg | TAB | - | H | horm | S10 | 200.00 | MED
Tamsulosin | 0.4 mg | CAP | - | H | gen | S10 | 150.00 | MED
Finasteride | 5 mg | TAB | - | H | gen | S10 | 90.00 | MED
Alendronic acid | 70 mg | TAB | - | H | gen | S4 | 120.00 | MED
Methotrexate | 2.5 mg | TAB | - | H | gen | S10 | 30.00 | MED
Tranexamic acid | 500 mg | TAB | - | H | gen | S10 | 200.00 | MED
Tranexamic acid | 100 mg/ml | INJ | - | H | gen | A25 | 40.00 | MED
Adrenaline | 1 mg/ml | INJ | - | H | horm | A25 | 10.00 | MED
Atropine | 0.6 mg/ml | INJ | - | H | gen | A25 | 6.00 | MED
Lignocaine | 2% w/v, 30 ml | INJ | - | H | gen | V | 30.00 | MED
Sterile water for injection | 10 ml | INJ | - | NONE | gen | A25 | 6.00 | MED
Sodium chloride | 0.9% w/v | INJ | - | H | gen | B:500 ml | 35.00 | MED
Ringer lactate | - | INJ | - | H | gen | B:500 ml | 40.00 | MED
Dextrose | 5% w/v | INJ | - | H | gen | B:500 ml | 35.00 | MED
Chloroxylenol | 4.8% w/v | SOL | OTC and wellness | NONE | gen | B:100 ml | 65.00 | MED
Hydrogen peroxide | 6% w/v | SOL | OTC and wellness | NONE | 28470000 | B:100 ml | 30.00 | GST18
Ethyl alcohol hand rub | 70% v/v | SOL | OTC and wellness | NONE | 38089400 | B:500 ml | 250.00 | GST18
Camphor + Menthol + Eucalyptus oil | 4.7% + 2.6% + 1.2% w/w | OIN | OTC and wellness | NONE | gen | J:25 g | 90.00 | MED
Absorbent cotton wool | 100 g | OTH | Surgical and devices | NONE | cot | P10 | 65.00 | GST12
Sterile gauze swabs, 10 cm x 10 cm, pack of 10 | - | OTH | Surgical and devices | NONE | band | P10 | 45.00 | GST12
Roller bandage | 10 cm x 3 m | OTH | Surgical and devices | NONE | band | P12 | 30.00 | GST12
Crepe bandage | 10 cm x 4 m | OTH | Surgical and devices | NONE | band | P10 | 120.00 | GST12
Zinc oxide adhesive plaster | 7.5 cm x 5 m | OTH | Surgical and devices | NONE | adh | P10 | 130.00 | GST12
Adhesive bandage strips, pack of 100 | - | OTH | Surgical and devices | NONE | adh | P10 | 120.00 | GST12
Microporous surgical tape | 2.5 cm x 9 m | OTH | Surgical and devices | NONE | adh | P12 | 40.00 | GST12
Disposable syringe with needle | 2 ml | DEV | Surgical and devices | NONE | syr | P100 | 6.00 | GST12
Disposable syringe with needle | 5 ml | DEV | Surgical and devices | NONE | syr | P100 | 8.00 | GST12
Disposable syringe with needle | 10 ml | DEV | Surgical and devices | NONE | syr | P100 | 12.00 | GST12
Insulin syringe | 40 IU, 1 ml | DEV | Surgical and devices | NONE | syr | P100 | 10.00 | GST12
Hypodermic needle | 24 G | DEV | Surgical and devices | NONE | ndl | P100 | 2.00 | GST12
IV cannula | 20 G | DEV | Surgical and devices | NONE | cath | P100 | 60.00 | GST12
IV cannula | 22 G | DEV | Surgical and devices | NONE | cath | P100 | 60.00 | GST12
IV infusion set | - | DEV | Surgical and devices | NONE | cath | P100 | 40.00 | GST12
Scalp vein set | 23 G | DEV | Surgical and devices | NONE | cath | P100 | 10.00 | GST12
Urine collection bag | 2000 ml | DEV | Surgical and devices | NONE | med | P10 | 45.00 | GST12
Foley catheter, two-way | 16 Fr | DEV | Surgical and devices | NONE | cath | P10 | 120.00 | GST12
Sterile surgical gloves, pair | size 7 | DEV | Surgical and devices | NONE | 40151100 | P50 | 45.00 | GST12
Nitrile examination gloves, box of 100 | medium | DEV | Surgical and devices | NONE | 40151900 | P10 | 450.00 | GST12
Surgical face mask, 3-ply, box of 50 | - | DEV | Surgical and devices | NONE | 63079090 | P10 | 200.00 | GST5
N95 respirator | - | DEV | Surgical and devices | NONE | 63079090 | P20 | 90.00 | GST5
Pregnancy test card (hCG) | - | DEV | Surgical and devices | NONE | 38220090 | P25 | 50.00 | GST12
Blood glucose test strips, pack of 50 | - | DEV | Surgical and devices | NONE | 38220090 | P10 | 950.00 | GST12
Lancets, pack of 100 | 30 G | DEV | Surgical and devices | NONE | ndl | P10 | 300.00 | GST12
Blood glucose meter | - | DEV* | Surgical and devices | NONE | med | P5 | 1200.00 | GST12
Digital blood pressure monitor | - | DEV* | Surgical and devices | NONE | 90189011 | P5 | 2500.00 | GST12
Pulse oximeter | - | DEV* | Surgical and devices | NONE | med | P5 | 1500.00 | GST12
Compressor nebuliser | - | DEV* | Surgical and devices | NONE | 90192090 | P5 | 2200.00 | GST12
Digital thermometer | - | DEV* | Surgical and devices | NONE | 90251130 | P10 | 250.00 | GST18
Hot water bag | 2 l | DEV* | Surgical and devices | NONE | 40149010 | P10 | 250.00 | GST12
Knee support, elastic | medium | DEV* | Surgical and devices | NONE | 90211000 | P10 | 450.00 | GST5
"""
