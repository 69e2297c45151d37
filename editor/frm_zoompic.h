#pragma once
// Linked pictures: the shared picture of the main window's pictures page (PicBitmap), loading a
// picture file safely, the pure size and rotation rules, and the picture viewer Tf_Zoompic that
// shows the address's pictures large with zoom, rotation and keyboard scrolling.
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;

// The picture shown on the pictures page; the viewer works on it too (a rotation made there is
// what the page shows afterwards). Empty: a null image.
QImage &PicBitmap();
// The picture file last loaded (shared with the viewer and the picture printout).
QImage &PictureImage();

// The most bytes a picture may need once decoded; larger pictures count as damaged.
inline constexpr int PictureAllocationLimitMB = 256;
// Loads FileName into Picture when the file exists: 0 when loaded or when there is no such file,
// -1 (after a beep) when the file could not be read as a picture.
int LoadPictureFile(QImage &Picture, const QString &FileName);

// Where the pictures page draws a picture of size Pic in a box of size Box: a larger picture is
// scaled down proportionally to touch the box on one side, a smaller one keeps its size; centred.
// Rounding is to the nearest integer, halves to even.
QRect PictureFitRect(QSize Pic, QSize Box);
// The paint-box size of the viewer for a zoom choice ("10%".."200%", "Fensterbreite",
// "Ganze Seite") of a picture in a scroll box.
QSize ZoomPaintBoxSize(const QString &Zoom, QSize Pic, QSize ScrollBox);
// The viewer's scroll step for a notch of the mouse wheel: 5 pixels per full 100 pixels of the
// picture's height (a picture less than 100 pixels high does not scroll by the wheel).
int ZoomWheelStep(int PictureHeight);
// The picture turned by 90 degrees clockwise.
QImage RotateImage90(const QImage &Image);



class Tf_Zoompic : public QDialog {
    Q_OBJECT
public:
    // PicturePath: the link field of the current address.
    explicit Tf_Zoompic(const QString &PicturePath, QWidget *Parent = nullptr);
    ~Tf_Zoompic() override;

    // The keyboard handler; the main window routes arrow keys here while the viewer is open.
    void FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void ApplyZoom();
    void ShowPicture(int Number); // 1-based; loads field Number of PicturePath
    void Rotate();
    int PictureNumber() const { return m_number; }
    int PictureCount() const { return int(m_paths.size()); }

    QComboBox *cbPicList = nullptr;
    QComboBox *cbZoom = nullptr;
    QToolButton *bnFirstPage = nullptr;
    QToolButton *bnDecPage = nullptr;
    QToolButton *bnIncPage = nullptr;
    QToolButton *bnLastPage = nullptr;
    QToolButton *bnDrehen = nullptr;
    QToolButton *bnHint = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QScrollArea *scrollPic = nullptr;
    QWidget *pbBild = nullptr; // the paint box (draws PicBitmap scaled while painting)
    QLabel *pnPicStatus = nullptr;
    QLabel *lbSize = nullptr;

protected:
    void showEvent(QShowEvent *E) override;
    void resizeEvent(QResizeEvent *E) override;
    void keyPressEvent(QKeyEvent *E) override;
    bool eventFilter(QObject *Watched, QEvent *E) override;

private:
    QStringList m_paths;
    int m_number = 1;
    int m_wheelRest = 0; // wheel turn not yet a whole notch
};
