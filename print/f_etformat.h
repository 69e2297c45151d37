#pragma once
// The label format dialog "Benutzerdefiniertes Etikettenformat": name, columns and rows, label
// size, print correction, sender and recipient fonts and a picture printed under the sender line.
// The print dialog fills it from a [Labels] line and makes the new line from it after OK.
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class Tf_EtFormat : public QDialog {
    Q_OBJECT
public:
    explicit Tf_EtFormat(QWidget *Owner = nullptr);
    ~Tf_EtFormat() override;

    QLineEdit *edInfo, *edUserSpalten, *edUserZeilen, *edUserBreite, *edUserHoehe, *edCorLeft, *edCorTop;
    QComboBox *cbSender, *cbReciever;
    QSpinBox *seSizeSender, *seSizeReciever;
    QLabel *Image1;
    QPushButton *bnGetPic, *bnRemovePic;
    QLineEdit *edPicWidth, *edPicHeight;
    QLabel *lbSender, *lbReciever;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3;

    // The fields of a [Labels] line into the controls (edit): name to correction, fonts and sizes,
    // the picture when its file exists, the picture size.
    void SetLine(const QString &Line);
    // The line of a new format: 13 fields with start row and column 1, ending with "|".
    QString NewLine() const;
    // The edited line: 16 fields with the old start row and column, without a final "|".
    QString EditedLine(const QString &OldLine) const;
    // The picture file (the picture's hint); empty when none.
    QString PictureFile() const { return m_picFile; }
    void SetPictureFile(const QString &File);

    void cbSenderChange();
    void cbRecieverChange();
    void bnGetPicClick();
    void bnRemovePicClick();
    // OK: refuses empty edits and sheets without labels with "Bitte vervollständigen Sie Ihre
    // Angaben", and a number field that is no number with the conversion message.
    void BitBtn1Click();

private:
    QString m_picFile;
};
