#pragma once

#include <QString>

namespace kestrine {

// The runner's version block as the application reads it.
struct PackageInfo {
    QString productVersion; // "1.0.0+3"
    QString version; // "1.0.0"
    QString buildNumber; // "3"; empty when the product version has no "+"
    QString companyName; // "com.vellumix"
    QString productName; // "vellumix_app"

    static PackageInfo fromVersionBlock(
        const QString& productVersion, const QString& companyName, const QString& productName);
    // What the running program declared (the runner sets the application's version and names from
    // its version block); the build's own values when nothing was declared.
    static PackageInfo current();
};

} // namespace kestrine
