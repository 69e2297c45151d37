Quillmap IPF-File
NameFamily Name {F3}
Name2Organization 1 - Name {F13}
VornameGiven Name {F2}
KategorieGroup Membership {F4}
StrasseAddress 1 - Street {F9}
LandAddress 1 - Country {F12}
PLZAddress 1 - Postal Code {F11}
OrtAddress 1 - City {F10}
HandyPhone 1 - Value {F8}
eMailE-mail 1 - Value {F6}
InfoNotes {F14}
