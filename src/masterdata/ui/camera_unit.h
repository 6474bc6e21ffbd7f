#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;
class QWidget;
class QCamera;
class QMediaCaptureSession;
class QImageCapture;

// The camera window: a live picture of the first camera and a photo taken
// from it, saved as Photo/Photo.bmp below the program folder (every photo
// overwrites that file). Without a camera, or when it fails to open, only
// Cancel leaves the window and the reason is shown.
class Tfrm_camera : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_camera(QWidget *parent = nullptr);
    ~Tfrm_camera() override;

    // Shows the window modally; the photo's file after OK, else empty.
    static QString Execute(QWidget *parent);

    // The file of the last photo taken; empty until a photo succeeds.
    QString FPhotoFileName;
    // True while a camera is open.
    bool cameraOpened() const { return m_opened; }
    // Where every photo goes.
    static QString photoFile();
    // Stores a captured frame (the camera's answer to "拍照"): saved over the
    // photo file, shown, and OK enabled; false with the reason shown when the
    // file cannot be written.
    bool acceptFrame(const QImage &frame);

private:
    void openCamera();
    void cameraFailed(const QString &reason);
    void antCartureClick();
    void btnFormatClick();

    QWidget *Panel3;  // the live picture
    QLabel *Image1;   // the photo taken
    QLabel *lblState;
    QPushButton *antCarture;
    QPushButton *btnFormat;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    bool m_opened = false;
#ifdef LOCKDESK_HAVE_MULTIMEDIA
    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    QImageCapture *m_capture = nullptr;
#endif
};
