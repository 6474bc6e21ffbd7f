/*
 * Camera dialog that previews the first video input and saves one still as the staff photo file.
 * openCamera joins the camera, the image capture and the preview in one capture session. The
 * capture button starts an asynchronous capture, and its imageCaptured signal reaches acceptFrame,
 * which writes the frame as BMP through SaveCameraPhoto and only then enables OK. m_opened records
 * whether the camera started and decides whether capture can be re-enabled. Execute returns the
 * saved file's path after OK, or an empty string; without multimedia support the dialog only shows
 * the no-camera message.
 */
#include "masterdata/ui/camera_unit.h"

#include "core/ProgramPaths.h"
#include "core/xLanguage.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "masterdata/Staff.h"
#include "masterdata/StaffMessagePositions.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#ifdef LOCKDESK_HAVE_MULTIMEDIA
#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoWidget>
#endif

LOCKDESK_REGISTER_FORM_WITH(Tfrm_camera, [] { return new Tfrm_camera(nullptr); })

namespace {
// Minimum size of both the live preview and the captured still.
constexpr int PreviewWidth = 320;
constexpr int PreviewHeight = 240;
}  // namespace

Tfrm_camera::Tfrm_camera(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_camera"));
    setWindowTitle(QStringLiteral("照相机"));
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    antCarture = named(new QPushButton(QStringLiteral("拍照"), this), "antCarture", 1011);
    btnFormat = named(new QPushButton(QStringLiteral("视频格式"), this), "btnFormat", 1012);
    btnOK = named(new QPushButton(QStringLiteral("确定"), this), "btnOK", 1013);
    btnCancel = named(new QPushButton(QStringLiteral("取消"), this), "btnCancel", 1014);
    // With autoDefault off, Enter does not press whichever button has focus.
    for (QPushButton *b : {antCarture, btnFormat, btnOK, btnCancel}) {
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    bar->addStretch();
    root->addLayout(bar);

    auto *pictures = new QHBoxLayout;
#ifdef LOCKDESK_HAVE_MULTIMEDIA
    auto *video = new QVideoWidget(this);
    // Panel3 is a real QVideoWidget only in this branch, and openCamera's static_cast relies on
    // that.
    Panel3 = video;
#else
    Panel3 = new QWidget(this);
#endif
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setMinimumSize(PreviewWidth, PreviewHeight);
    Image1 = named(new QLabel(this), "Image1");
    Image1->setMinimumSize(PreviewWidth, PreviewHeight);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setFrameShape(QFrame::StyledPanel);
    pictures->addWidget(Panel3, 1);
    pictures->addWidget(Image1, 1);
    root->addLayout(pictures);
    lblState = named(new QLabel(this), "lblState");
    lblState->setWordWrap(true);
    root->addWidget(lblState);

    connect(antCarture, &QPushButton::clicked, this, &Tfrm_camera::antCartureClick);
    connect(btnFormat, &QPushButton::clicked, this, &Tfrm_camera::btnFormatClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    TranslateForm(this);
    // Every button except Cancel starts disabled; openCamera enables capture and format only once
    // the camera has started.
    antCarture->setEnabled(false);
    btnFormat->setEnabled(false);
    btnOK->setEnabled(false);
    openCamera();
}

Tfrm_camera::~Tfrm_camera()
{
#ifdef LOCKDESK_HAVE_MULTIMEDIA
    if (m_camera)
        m_camera->stop();
#endif
}

QString Tfrm_camera::photoFile()
{
    // Every capture overwrites this single file.
    return QDir(ProgramPaths::programFolder()).filePath(QStringLiteral("Photo/Photo.bmp"));
}

void Tfrm_camera::openCamera()
{
#ifdef LOCKDESK_HAVE_MULTIMEDIA
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty()) {
        lblState->setText(Language().GetValue(StaffMsg::NoCamera));
        return;
    }
    // Only the first listed input is used.
    m_camera = new QCamera(cameras.first(), this);
    m_session = new QMediaCaptureSession(this);
    m_capture = new QImageCapture(this);
    m_session->setCamera(m_camera);
    m_session->setImageCapture(m_capture);
    m_session->setVideoOutput(static_cast<QVideoWidget *>(Panel3));
    connect(m_camera, &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString &text) { cameraFailed(text); });
    connect(m_capture, &QImageCapture::imageCaptured, this, [this](int, const QImage &frame) { acceptFrame(frame); });
    // A failed capture shows the reason and re-enables capture only while the camera is open; OK
    // stays disabled.
    connect(m_capture, &QImageCapture::errorOccurred, this, [this](int, QImageCapture::Error, const QString &text) {
        lblState->setText(TxLanguage::FormatMessage(Language().GetValue(StaffMsg::CameraFailed), text));
        antCarture->setEnabled(m_opened);
    });
    m_camera->start();
    // Catches an error raised synchronously by start(); errors that come later arrive through
    // errorOccurred.
    if (m_camera->error() != QCamera::NoError) {
        cameraFailed(m_camera->errorString());
        return;
    }
    m_opened = true;
    antCarture->setEnabled(true);
    btnFormat->setEnabled(!cameras.first().videoFormats().isEmpty());
#else
    lblState->setText(Language().GetValue(StaffMsg::NoCamera));
#endif
}

void Tfrm_camera::cameraFailed(const QString &reason)
{
    // Clearing m_opened keeps acceptFrame and the capture error handler from re-enabling capture.
    m_opened = false;
    antCarture->setEnabled(false);
    btnFormat->setEnabled(false);
    lblState->setText(TxLanguage::FormatMessage(Language().GetValue(StaffMsg::CameraFailed), reason));
}

void Tfrm_camera::antCartureClick()
{
#ifdef LOCKDESK_HAVE_MULTIMEDIA
    if (!m_opened || !m_capture)
        return;
    // OK stays disabled until acceptFrame succeeds, so a failed retake cannot be accepted; capture
    // is disabled so that a second capture cannot start while one is in flight.
    btnOK->setEnabled(false);
    antCarture->setEnabled(false);
    m_capture->capture();
#endif
}

bool Tfrm_camera::acceptFrame(const QImage &frame)
{
    // Re-enables capture for another shot while the camera is open, whatever the outcome below.
    antCarture->setEnabled(m_opened);
    const QString file = photoFile();
    QByteArray image;
    QBuffer buffer(&image);
    QString error;
    // The frame is encoded to BMP in memory and then written by SaveCameraPhoto; if any step
    // fails, the message shows the target path and OK stays disabled.
    if (frame.isNull() || !buffer.open(QIODevice::WriteOnly) || !frame.save(&buffer, "BMP") ||
        !SaveCameraPhoto(file, image, &error)) {
        lblState->setText(TxLanguage::FormatMessage(Language().GetValue(StaffMsg::CameraFailed), file));
        return false;
    }
    FPhotoFileName = file;
    // The still is scaled to the label's current size with its aspect ratio kept.
    Image1->setPixmap(QPixmap::fromImage(frame).scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    lblState->setText(Language().GetValue(StaffMsg::PhotoTaken));
    btnOK->setEnabled(true);
    return true;
}

void Tfrm_camera::btnFormatClick()
{
#ifdef LOCKDESK_HAVE_MULTIMEDIA
    if (!m_camera)
        return;
    // Formats are listed as labels such as "640 x 480, 30 fps".
    const QList<QCameraFormat> formats = m_camera->cameraDevice().videoFormats();
    QStringList names;
    for (const QCameraFormat &f : formats)
        names << QStringLiteral("%1 x %2, %3 fps")
                     .arg(f.resolution().width())
                     .arg(f.resolution().height())
                     .arg(f.maxFrameRate());
    bool ok = false;
    const QString chosen = QInputDialog::getItem(this, btnFormat->text(), btnFormat->text(), names, 0, false, &ok);
    // The chosen label is mapped back by position, so identical labels resolve to the first such
    // format; a cancelled choice changes nothing.
    const qsizetype at = names.indexOf(chosen);
    if (ok && at >= 0)
        m_camera->setCameraFormat(formats[at]);
#endif
}

QString Tfrm_camera::Execute(QWidget *parent)
{
    Tfrm_camera f(parent);
    // Returns the last successfully saved path only when the dialog closes with OK.
    if (f.exec() != QDialog::Accepted)
        return {};
    return f.FPhotoFileName;
}
