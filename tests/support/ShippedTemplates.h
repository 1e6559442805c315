#pragma once

#include <QByteArray>
#include <QStringView>

#include <string_view>

// The findings the checker gives a shipped template's ad on purpose. Each is a warning the seller
// is shown; the template stays as it is, because changing it would change every ad made with it.
inline bool IsKeptFindingOfShippedTemplate(QStringView name, const QByteArray& templ,
                                           std::string_view rule)
{
    // A template that places no summary block leaves the phone's summary to the marketplace.
    if (rule == "summary-missing")
        return !templ.contains("property=\"description\"");
    // The showcase's closing line of thanks is set in the smallest size.
    return rule == "small-font" && name == u"showcase.tem";
}
