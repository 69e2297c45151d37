#pragma once
// The update check: the check file on the maker's download server tells the newest version, its
// date, kind and description; the release archive is downloaded beside it and kept only when its
// detached Ed25519 signature verifies against the maker's public key. Nothing downloaded is ever
// started or made executable.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

// The check file: key "=" value lines; from line 4 on the description.
struct TCheckFileInfo {
    QString Version;
    QString Date;
    QString Type;
    QString Description;
};
// The values of a check file; none when it has fewer than 4 lines.
std::optional<TCheckFileInfo> ParseCheckFile(const QByteArray &Bytes);

enum class TVersionVerdict { Newer, Current, Unknown };
// Versions compare part by part ("11.0" is newer than "10.15"); when the available version is
// not newer, a later available date ("dd.mm.yyyy") still is. Unknown when a text cannot be read.
TVersionVerdict CompareVersions(const QString &Current, const QString &CurrentDate, const QString &Available,
                                const QString &AvailableDate);

// Only HTTPS addresses are fetched; plain HTTP only from this computer's loopback address.
bool UpdateUrlAllowed(const QUrl &Url);

// Fetches Url into memory: status 200 only, at most MaxBytes, 30 s transfer time-out, no
// redirect to a less safe address. False with the network's German or English reason in Error.
bool FetchUpdateData(const QUrl &Url, qint64 MaxBytes, QByteArray &Body, QString &Error);
// The same into the file Target (written as it arrives).
bool FetchUpdateFile(const QUrl &Url, const QString &Target, qint64 MaxBytes, QString &Error);

// The release archive's address: the check file's address with its extension replaced by Ext.
QUrl InstallerUrl(const QUrl &CheckUrl, const QString &Ext);
// The maker's Ed25519 public key (32 bytes). Tests bring their own through the override.
QByteArray UpdatePublicKey();
void SetUpdatePublicKeyOverride(const QByteArray &Key); // empty: the built-in key
// True when Signature (64 bytes, or their base64 text) signs Data under PublicKey.
bool VerifyUpdateSignature(const QByteArray &Data, const QByteArray &Signature, const QByteArray &PublicKey);

// Downloads the release archive for CheckUrl into Folder: "<name>.part" first, then its
// signature (address + ".sig"); only a verified file gets its name (replacing an earlier one).
// The path of the verified file, or empty with the German reason in Error (the part file is gone).
QString DownloadVerifiedInstaller(const QUrl &CheckUrl, const QString &Ext, const QString &Folder, QString &Error);
