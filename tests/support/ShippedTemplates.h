#pragma once

#include <QStringView>

#include <string_view>

// The findings the checker gives a shipped template's ad on purpose. Each is a warning the seller
// is shown; the template stays as it is, because changing it would change every ad made with it.
// `checked` is the text the checker read: the ad, or the template itself.
inline bool IsKeptFindingOfShippedTemplate(QStringView name, std::string_view checked,
                                           std::string_view rule)
{
    // The templates place a summary block only for a seller who wrote a summary; without one
    // the marketplace cuts its own, which the warning tells.
    if (rule == "summary-missing")
        return checked.find("property=\"description\"") == std::string_view::npos;
    // The showcase's closing line of thanks is set in the smallest size.
    return rule == "small-font" && name == u"showcase.tem";
}
