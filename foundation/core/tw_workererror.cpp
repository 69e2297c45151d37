#include "tw_workererror.h"

#include "qlm_error.h"

#include <new>

void RaiseAsProgramError(std::exception_ptr Error)
{
    try {
        std::rethrow_exception(Error);
    } catch (const Exception &) {
        throw;
    } catch (const std::bad_alloc &) {
        throw Exception(QStringLiteral("Der Arbeitsspeicher reicht nicht aus."));
    } catch (const std::exception &e) {
        throw Exception(QString::fromLatin1(WorkerErrorText) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        throw Exception(QString::fromLatin1(WorkerErrorText) + QLatin1Char('.'));
    }
}

void TWorkerError::Keep(std::exception_ptr Error) noexcept
{
    const std::lock_guard<std::mutex> l(m_lock);
    if (!m_error)
        m_error = std::move(Error);
    m_failed = true;
}

void TWorkerError::RaiseIfFailed()
{
    std::exception_ptr error;
    {
        const std::lock_guard<std::mutex> l(m_lock);
        error = std::exchange(m_error, nullptr);
        m_failed = false;
    }
    if (error)
        RaiseAsProgramError(error);
}

QString TWorkerError::TakeText()
{
    try {
        RaiseIfFailed();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}
