<ORVVKT>
SupportedLanguageList=ENGLISH,FRENCH
DefaultLanguage=ENGLISH
AllowPopups=1
ShowHistory=1
MinimumTimeBetweenChecks=0
</ORVVKT>
