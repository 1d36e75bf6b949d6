#pragma once

#include <QFile>
#include <QString>
#include <string>

// A file name from a dialog or the command line as the file system takes it
// (in the desktop's encoding of file names), for the plain C++ readers and
// writers.
inline std::string localFileName(const QString& name) { return QFile::encodeName(name).toStdString(); }
