Quillmap IPF-File
NameNachname {F2}
Name2Organisation {F15}
VornameVorname {F1}
ZusatzArbeitstitel {F14}
StrassePrivat: Adresse {F10}
LandPrivat: Land {F13}
PLZPrivat: PLZ {F11}
OrtPrivat: Ort {F12}
Telefon1Tel. privat {F7}
Telefon2Tel. dienstlich {F6}
HandyMobil-Tel.-Nr. {F9}
FaxFax-Nummer {F8}
eMailPrimäre E-Mail-Adresse {F4}
eMail2Sekundäre E-Mail-Adresse {F5}
InternetWebseite 1 {F16}
InfoNotizen {F17}
