<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>CommandLine</name>
    <message>
        <location filename="../src/app/commandline.cpp" line="+24"/>
        <source>Prints the photos that photo-booth capture apps send over the network or by USB on the printers chosen for each kind of print.</source>
        <extracomment>Command line help: what the program does</extracomment>
        <translation>Imprime les photos envoyées par les applications de prise de vue de photobooth, par le réseau ou en USB, sur les imprimantes choisies pour chaque type de tirage.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Shows the relay to capture apps under NAME (kept for later launches).</source>
        <extracomment>Command line help of --name; NAME is the value&apos;s placeholder</extracomment>
        <translation>Présente le relais aux applications de prise de vue sous le nom NOM (conservé pour les lancements suivants).</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>NAME</source>
        <translation>NOM</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Prints standard prints on the print queue QUEUE (kept for later launches).</source>
        <extracomment>Command line help of --standard-printer; QUEUE is the value&apos;s placeholder</extracomment>
        <translation>Imprime les tirages standard sur la file d&apos;attente FILE (conservé pour les lancements suivants).</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+3"/>
        <source>QUEUE</source>
        <translation>FILE</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Prints photo strips on the print queue QUEUE (kept for later launches).</source>
        <extracomment>Command line help of --strip-printer; QUEUE is the value&apos;s placeholder</extracomment>
        <translation>Imprime les bandes photo sur la file d&apos;attente FILE (conservé pour les lancements suivants).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Runs without a window; status and errors go to standard error. The default without a display.</source>
        <extracomment>Command line help of --headless</extracomment>
        <translation>Fonctionne sans fenêtre&#x202f;; l&apos;état et les erreurs vont sur la sortie d&apos;erreur standard. Par défaut en l&apos;absence d&apos;écran.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>%1
Try &apos;%2 --help&apos; for the options.</source>
        <extracomment>Command line: the parser&apos;s error, then how to get help</extracomment>
        <translation>%1
Essayez «&#xa0;%2 --help&#xa0;» pour voir les options.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Unexpected argument: %1
Try &apos;%2 --help&apos; for the options.</source>
        <extracomment>Command line: arguments that are not options</extracomment>
        <translation>Argument inattendu&#xa0;: %1
Essayez «&#xa0;%2 --help&#xa0;» pour voir les options.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>--%1 is given more than once.</source>
        <extracomment>Command line: an option given twice</extracomment>
        <translation>--%1 est indiqué plusieurs fois.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>--name: %1</source>
        <extracomment>Command line: the name given with --name cannot be published; %1 says why</extracomment>
        <translation>--name&#xa0;: %1</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>there are no print queues on this computer</source>
        <extracomment>Command line: the list of print queues when there is none</extracomment>
        <translation>il n&apos;y a aucune file d&apos;attente d&apos;impression sur cet ordinateur</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>the print queues are: %1</source>
        <translation>les files d&apos;attente d&apos;impression sont&#xa0;: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>There is no print queue &quot;%1&quot;; %2. Nothing was changed.</source>
        <extracomment>Command line: a queue given with --standard-printer or --strip-printer does not exist</extracomment>
        <translation>Il n&apos;existe aucune file d&apos;attente d&apos;impression «&#xa0;%1&#xa0;»&#x202f;; %2. Rien n&apos;a été modifié.</translation>
    </message>
</context>
<context>
    <name>ComposedPrintServer</name>
    <message>
        <location filename="../src/core/composedprintserver.cpp" line="+11"/>
        <source>Unable to start %1. %2</source>
        <extracomment>Format string used for description of error generated when unable to start a print server</extracomment>
        <translation>Impossible de démarrer «&#xa0;%1&#xa0;». %2</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Unable to start the following print servers: 
%1</source>
        <extracomment>Format string used for description of error generated when unable to start multiple print server (i.e wireless &amp; USB)</extracomment>
        <translation>Impossible de démarrer les serveurs d&apos;impression suivants&#xa0;:
%1</translation>
    </message>
</context>
<context>
    <name>CupsJobTracker</name>
    <message>
        <location filename="../src/history/cupsjobtracker.cpp" line="+298"/>
        <source>The relay stopped before this print reached the print system.</source>
        <translation>Le relais s&apos;est arrêté avant que cette impression n&apos;atteigne le système d&apos;impression.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>The relay stopped while sending this print; its unfinished job was cancelled.</source>
        <translation>Le relais s&apos;est arrêté pendant l&apos;envoi de cette impression&#xa0;; sa tâche inachevée a été annulée.</translation>
    </message>
    <message>
        <location line="+140"/>
        <source>The print system no longer knows this job.</source>
        <translation>Le système d&apos;impression ne connaît plus cette tâche.</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>The print system cannot be reached.</source>
        <translation>Le système d&apos;impression est injoignable.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>The print system did not cancel the print: %1</source>
        <translation>Le système d&apos;impression n&apos;a pas annulé l&apos;impression&#xa0;: %1</translation>
    </message>
</context>
<context>
    <name>DiscoveryServiceError</name>
    <message>
        <location filename="../src/wireless/discoveryserviceerror.cpp" line="+23"/>
        <source>An unkown Bonjour error occurred.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>Une erreur Bonjour inconnue s&apos;est produite.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>A Bonjour service with the same name is already present on the network.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>Un service Bonjour portant le même nom existe déjà sur le réseau.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The Bonjour service could not be found on the network.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>Le service Bonjour est introuvable sur le réseau.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The service is already being published.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>Le service est déjà en cours de publication.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>A required argument was not provided when configuring the Bonjour service.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>Un argument requis n&apos;a pas été fourni lors de la configuration du service Bonjour.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The Bonjour operation was cancelled.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>L&apos;opération Bonjour a été annulée.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>An invalid argument was provided when configuring the Bonjour service.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>Un argument non valide a été fourni lors de la configuration du service Bonjour.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The Bonjour service operation timed out.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>L&apos;opération du service Bonjour a expiré.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>An unknown Bonjour service error occurred.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>Une erreur inconnue du service Bonjour s&apos;est produite.</translation>
    </message>
</context>
<context>
    <name>HistoryModel</name>
    <message>
        <location filename="../src/history/historymodel.cpp" line="+37"/>
        <source>Standard</source>
        <extracomment>A kind of print in the list of recent prints: the photo alone.</extracomment>
        <translation>Standard</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Strip</source>
        <extracomment>A kind of print in the list of recent prints: two strips side by side.</extracomment>
        <translation>Bande</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Landscape strip</source>
        <extracomment>A kind of print in the list of recent prints: two strips one above the other.</extracomment>
        <translation>Bande paysage</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Queued</source>
        <extracomment>A print&apos;s state in the list of recent prints: waiting in the printer&apos;s queue.</extracomment>
        <translation>En attente</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Printing</source>
        <extracomment>A print&apos;s state in the list of recent prints.</extracomment>
        <translation>En cours d&apos;impression</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Completed</source>
        <extracomment>A print&apos;s state in the list of recent prints: the printer has finished it.</extracomment>
        <translation>Terminée</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Failed</source>
        <extracomment>A print&apos;s state in the list of recent prints.</extracomment>
        <translation>Échouée</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Cancelled</source>
        <extracomment>A print&apos;s state in the list of recent prints.</extracomment>
        <translation>Annulée</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Sending</source>
        <extracomment>A print&apos;s state in the list of recent prints: on its way to the printer&apos;s queue.</extracomment>
        <translation>Envoi en cours</translation>
    </message>
    <message>
        <location line="+68"/>
        <source>%1: %2</source>
        <extracomment>A print&apos;s state and its reason, as a screen reader reads them</extracomment>
        <translation>%1&#xa0;: %2</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Photo</source>
        <extracomment>Column of the list of recent prints: the photo&apos;s thumbnail.</extracomment>
        <translation>Photo</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Time</source>
        <extracomment>Column of the list of recent prints: when the print was asked for.</extracomment>
        <translation>Heure</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Kind</source>
        <extracomment>Column of the list of recent prints: standard, strip or landscape strip.</extracomment>
        <translation>Type</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Copies</source>
        <extracomment>Column of the list of recent prints.</extracomment>
        <translation>Copies</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>State</source>
        <extracomment>Column of the list of recent prints: queued, printing, completed, failed or cancelled.</extracomment>
        <translation>État</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Printer</source>
        <extracomment>Column of the list of recent prints: the printer&apos;s queue.</extracomment>
        <translation>Imprimante</translation>
    </message>
</context>
<context>
    <name>HistoryStore</name>
    <message>
        <location filename="../src/history/historystore.cpp" line="+401"/>
        <source>The print history could not be read or written.</source>
        <translation>Impossible de lire ou d&apos;écrire l&apos;historique des impressions.</translation>
    </message>
    <message>
        <location line="+65"/>
        <location line="+249"/>
        <source>%1 is not a folder that can be written</source>
        <translation>%1 n&apos;est pas un dossier accessible en écriture</translation>
    </message>
    <message>
        <location line="+222"/>
        <source>This print is no longer in the history.</source>
        <translation>Cette impression ne figure plus dans l&apos;historique.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>The photo of this print is no longer kept.</source>
        <translation>La photo de cette impression n&apos;est plus conservée.</translation>
    </message>
    <message>
        <location line="+155"/>
        <location line="+37"/>
        <source>The history could not be saved to %1: %2</source>
        <translation>Impossible d&apos;enregistrer l&apos;historique dans %1&#xa0;: %2</translation>
    </message>
    <message>
        <location line="+130"/>
        <source>The print history cannot be written now; the print is kept until it can.</source>
        <translation>L&apos;historique des impressions ne peut pas être écrit pour l&apos;instant&#xa0;; l&apos;impression est conservée jusqu&apos;à ce qu&apos;il puisse l&apos;être.</translation>
    </message>
</context>
<context>
    <name>HttpImageServer</name>
    <message>
        <location filename="../src/wireless/httpimageserver.cpp" line="+186"/>
        <source>Port %1 is already in use by another program.</source>
        <extracomment>Error message when the wireless print server cannot listen because another program uses its port; %1 is the port number</extracomment>
        <translation>Le port %1 est déjà utilisé par un autre programme.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The system does not allow listening on port %1.</source>
        <extracomment>Error message when the wireless print server is not allowed to listen on its port; %1 is the port number</extracomment>
        <translation>Le système n&apos;autorise pas l&apos;écoute sur le port %1.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Unable to listen on port %1: %2.</source>
        <extracomment>Error message when the wireless print server cannot listen on its port; %1 is the port number, %2 the system&apos;s reason</extracomment>
        <translation>Impossible d&apos;écouter sur le port %1&#xa0;: %2.</translation>
    </message>
</context>
<context>
    <name>HttpPrintServer</name>
    <message>
        <location filename="../src/wireless/httpprintserver.cpp" line="+17"/>
        <source>Wireless Printer</source>
        <extracomment>Name of the wireless print server component</extracomment>
        <translation>Serveur d&apos;impression Wi-Fi</translation>
    </message>
</context>
<context>
    <name>PrintError</name>
    <message>
        <location filename="../src/printing/printerror.cpp" line="+26"/>
        <source>%1 copies were asked for; at most %2 copies of a photo are printed here.</source>
        <extracomment>Shown to the operator when an app asks for more copies than allowed (the app hears it in English); %1 the copies asked for, %2 the most allowed</extracomment>
        <translation>%1 copies ont été demandées&#xa0;; %2 copies d&apos;une photo au plus sont imprimées ici.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>The print was not saved: only %2 are free in %1, and %3 must stay free. Free some space or choose a printer.</source>
        <extracomment>Shown to the operator when a print is not saved because the disk is nearly full; %1 the folder, %2 the space left, %3 the space that must stay free</extracomment>
        <translation>L&apos;impression n&apos;a pas été enregistrée&#xa0;: il ne reste que %2 de libre dans %1, et %3 doivent rester libres. Libérez de l&apos;espace ou choisissez une imprimante.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>No program on this computer opens PDF files. The page is kept here: %1</source>
        <extracomment>Shown to the operator when no program opens the PDF of a preview; %1 where the PDF is kept</extracomment>
        <translation>Aucun programme de cet ordinateur n&apos;ouvre les fichiers PDF. La page est conservée ici : %1</translation>
    </message>
</context>
<context>
    <name>PrintSettingsViewController</name>
    <message>
        <location filename="../src/ui/printsettingsviewcontroller.ui" line="+14"/>
        <source>Photo Booth</source>
        <extracomment>Title of the print dialog tab with the relay&apos;s own settings</extracomment>
        <translation>Photobooth</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Transpose orientation</source>
        <extracomment>Checkbox that swaps the orientation chosen from the photo&apos;s shape</extracomment>
        <translation>Inverser l&apos;orientation</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Print landscape pages in portrait and portrait pages in landscape.</source>
        <extracomment>Tooltip of the transpose orientation checkbox</extracomment>
        <translation>Imprimer les pages paysage en portrait et les pages portrait en paysage.</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Single strip mode (one strip per sheet)</source>
        <extracomment>Checkbox that prints one strip per sheet</extracomment>
        <translation>Mode bande unique (une bande par feuille)</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Margins</source>
        <extracomment>Title of the group of the four page margins, before its unit is known</extracomment>
        <translation>Marges</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Top:</source>
        <extracomment>Label of the top margin field</extracomment>
        <translation>Haut&#xa0;:</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Bottom:</source>
        <extracomment>Label of the bottom margin field</extracomment>
        <translation>Bas&#xa0;:</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Left:</source>
        <extracomment>Label of the left margin field</extracomment>
        <translation>Gauche&#xa0;:</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Right:</source>
        <extracomment>Label of the right margin field</extracomment>
        <translation>Droite&#xa0;:</translation>
    </message>
    <message>
        <location filename="../src/ui/printsettingsviewcontroller.cpp" line="+199"/>
        <source>On</source>
        <extracomment>Boolean print panel setting value</extracomment>
        <translation>Activé</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Off</source>
        <extracomment>Boolean print panel setting value</extracomment>
        <translation>Désactivé</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Transpose Orientation</source>
        <extracomment>Print settings item name</extracomment>
        <translation>Inverser l&apos;orientation</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Single Strip Mode</source>
        <extracomment>Print settings item name</extracomment>
        <translation>Mode bande unique</translation>
    </message>
    <message>
        <location line="+104"/>
        <source>Margins (inches)</source>
        <extracomment>Title of the group of the four page margins, in inches</extracomment>
        <translation>Marges (pouces)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Margins (millimetres)</source>
        <translation>Marges (millimètres)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Top margin in %1</source>
        <extracomment>Accessible name of a margin field; %1 is the unit, &quot;inches&quot; or &quot;millimetres&quot;</extracomment>
        <translation>Marge du haut en %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Bottom margin in %1</source>
        <extracomment>Accessible name of a margin field; %1 is the unit, &quot;inches&quot; or &quot;millimetres&quot;</extracomment>
        <translation>Marge du bas en %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Left margin in %1</source>
        <extracomment>Accessible name of a margin field; %1 is the unit, &quot;inches&quot; or &quot;millimetres&quot;</extracomment>
        <translation>Marge de gauche en %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Right margin in %1</source>
        <extracomment>Accessible name of a margin field; %1 is the unit, &quot;inches&quot; or &quot;millimetres&quot;</extracomment>
        <translation>Marge de droite en %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>inches</source>
        <extracomment>Unit of the margins, in the fields&apos; accessible names</extracomment>
        <translation>pouces</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>millimetres</source>
        <translation>millimètres</translation>
    </message>
    <message>
        <location line="+59"/>
        <source>in</source>
        <translation>po</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>A margin cannot be less than 0.</source>
        <extracomment>Why a margin entered in the print dialog is refused</extracomment>
        <translation>Une marge ne peut pas être inférieure à 0.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Top and bottom margins together must be less than the paper&apos;s height, %1.</source>
        <extracomment>Why a top or bottom margin is refused; %1 is the paper&apos;s height with its unit (&quot;152.4 mm&quot;)</extracomment>
        <translation>Les marges du haut et du bas réunies doivent être inférieures à la hauteur du papier, %1.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Left and right margins together must be less than the paper&apos;s width, %1.</source>
        <extracomment>Why a left or right margin is refused; %1 is the paper&apos;s width with its unit (&quot;101.6 mm&quot;)</extracomment>
        <translation>Les marges de gauche et de droite réunies doivent être inférieures à la largeur du papier, %1.</translation>
    </message>
</context>
<context>
    <name>Printer</name>
    <message>
        <location filename="../src/printing/printer.cpp" line="+296"/>
        <source>Save to File</source>
        <extracomment>Printer name when saving to file</extracomment>
        <translation>Enregistrer dans un fichier</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Open in Preview</source>
        <extracomment>Printer name when previewing</extracomment>
        <translation>Ouvrir dans l&apos;aperçu</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Cancel</source>
        <extracomment>Printer name when cancelling</extracomment>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>PrinterMonitor</name>
    <message>
        <location filename="../src/health/printermonitor.cpp" line="+245"/>
        <location line="+366"/>
        <location line="+43"/>
        <source>The printing system of this computer does not answer. Start it (CUPS) and try again.</source>
        <translation>Le système d&apos;impression de cet ordinateur ne répond pas. Démarrez-le (CUPS) et réessayez.</translation>
    </message>
    <message>
        <location line="-36"/>
        <source>There is no printer &quot;%1&quot; on this computer.</source>
        <extracomment>%1 is the name of a printer queue.</extracomment>
        <translation>Il n&apos;y a pas d&apos;imprimante «&#xa0;%1&#xa0;» sur cet ordinateur.</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>This user may not restart printers. Add your user to the lpadmin group (sudo usermod -aG lpadmin $USER), log out and in again.</source>
        <extracomment>Shown when the relay may not restart a stopped printer. The command is typed as is.</extracomment>
        <translation>Cet utilisateur n&apos;a pas le droit de relancer les imprimantes. Ajoutez votre utilisateur au groupe lpadmin (sudo usermod -aG lpadmin $USER), puis déconnectez-vous et reconnectez-vous.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>The printer &quot;%1&quot; could not be restarted: %2</source>
        <extracomment>%1 is the name of a printer queue, %2 the printing system&apos;s own explanation.</extracomment>
        <translation>Impossible de relancer l&apos;imprimante «&#xa0;%1&#xa0;»&#xa0;: %2</translation>
    </message>
</context>
<context>
    <name>PrinterStatus</name>
    <message>
        <location filename="../src/health/printerstatus.cpp" line="+84"/>
        <source>The printing system of this computer does not answer.</source>
        <extracomment>The print system (CUPS) of this computer is not running or does not answer.</extracomment>
        <translation>Le système d&apos;impression de cet ordinateur ne répond pas.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The printer is not set up on this computer.</source>
        <extracomment>The printer chosen for these prints was removed from this computer.</extracomment>
        <translation>L&apos;imprimante n&apos;est pas configurée sur cet ordinateur.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>The printer reports a problem.</source>
        <extracomment>The printer reported a problem the relay has no words of its own for.</extracomment>
        <translation>L&apos;imprimante signale un problème.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>The printer was paused by the operator.</source>
        <extracomment>Someone at the computer paused the printer&apos;s queue.</extracomment>
        <translation>L&apos;imprimante a été suspendue par l&apos;opérateur.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The printer is not accepting prints.</source>
        <extracomment>The printer&apos;s queue was set to reject new prints.</extracomment>
        <translation>L&apos;imprimante n&apos;accepte pas d&apos;impressions.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>The printer is not connected.</source>
        <extracomment>The printer is switched off, unplugged or does not answer.</extracomment>
        <translation>L&apos;imprimante n&apos;est pas connectée.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The printer&apos;s cover is open.</source>
        <translation>Le capot de l&apos;imprimante est ouvert.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The paper is jammed in the printer.</source>
        <translation>Le papier est coincé dans l&apos;imprimante.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The printer is out of paper.</source>
        <translation>L&apos;imprimante n&apos;a plus de papier.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The printer is out of ribbon or ink.</source>
        <extracomment>Dye-sublimation printers use a ribbon, others ink or toner.</extracomment>
        <translation>L&apos;imprimante n&apos;a plus de ruban ni d&apos;encre.</translation>
    </message>
</context>
<context>
    <name>PrinterWatch</name>
    <message>
        <location filename="../src/app/printerwatch.cpp" line="+35"/>
        <source>The printer has stopped.</source>
        <extracomment>Told when a print is refused because the printer is stopped for no stated reason (the app hears it in English)</extracomment>
        <translation>L&apos;imprimante s&apos;est arrêtée.</translation>
    </message>
</context>
<context>
    <name>RecentPrintsView</name>
    <message numerus="yes">
        <location filename="../src/ui/recentprintsview.cpp" line="+49"/>
        <source>%n prints</source>
        <extracomment>A number of prints in the event&apos;s totals</extracomment>
        <translation>
            <numerusform>%n impression</numerusform>
            <numerusform>%n impressions</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+6"/>
        <source>%n sheets</source>
        <extracomment>A number of sheets of paper in the event&apos;s totals</extracomment>
        <translation>
            <numerusform>%n feuille</numerusform>
            <numerusform>%n feuilles</numerusform>
        </translation>
    </message>
    <message>
        <location line="+14"/>
        <location line="+13"/>
        <source>Recent prints</source>
        <extracomment>Main window: heading of the list of the prints of the event
----------
Accessible name of the list of recent prints</extracomment>
        <translation>Impressions récentes</translation>
    </message>
    <message>
        <location line="-6"/>
        <source>Totals of the event</source>
        <extracomment>Accessible name of the line with the totals of the event</extracomment>
        <translation>Totaux de l&apos;événement</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>Print a&amp;gain…</source>
        <extracomment>Recent prints: prints the selected photo again</extracomment>
        <translation>Réimprim&amp;er…</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Print the selected photo again</source>
        <translation>Réimprimer la photo sélectionnée</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Cancel prin&amp;t</source>
        <extracomment>Recent prints: cancels the selected print while it waits or prints</extracomment>
        <translation>A&amp;nnuler l&apos;impression</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Cancel the selected print</source>
        <translation>Annuler l&apos;impression sélectionnée</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Open p&amp;hoto</source>
        <extracomment>Recent prints: opens the selected photo in the desktop&apos;s image viewer</extracomment>
        <translation>&amp;Voir la photo</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Open the selected photo</source>
        <translation>Ouvrir la photo sélectionnée</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Pre&amp;view</source>
        <extracomment>Recent prints: opens the page the selected print makes with today&apos;s setup in the desktop&apos;s PDF viewer</extracomment>
        <translation>&amp;Aperçu</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Preview the page of the selected print</source>
        <translation>Aperçu de la page de l&apos;impression sélectionnée</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Ne&amp;w event</source>
        <extracomment>Recent prints: the totals count from now on; the history stays</extracomment>
        <translation>Nouve&amp;l événement</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Start a new event</source>
        <translation>Commencer un nouvel événement</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>E&amp;xport CSV…</source>
        <extracomment>Recent prints: writes the history into a CSV file (for billing)</extracomment>
        <translation>E&amp;xporter en CSV…</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Export the history as CSV</source>
        <translation>Exporter l&apos;historique au format CSV</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Clear histor&amp;y…</source>
        <extracomment>Recent prints: removes the history and the kept photos</extracomment>
        <translation>Vider l&apos;&amp;historique…</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Clear the history</source>
        <translation>Vider l&apos;historique</translation>
    </message>
    <message>
        <location line="+10"/>
        <source> MB</source>
        <extracomment>Unit after the size of the photos kept</extracomment>
        <translation> Mo</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Most space for kept photos</source>
        <extracomment>Accessible name of the most space the kept photos take</extracomment>
        <translation>Espace maximal pour les photos conservées</translation>
    </message>
    <message numerus="yes">
        <location line="+5"/>
        <source> days</source>
        <extracomment>Unit after the number of days photos are kept (a leading space separates it from the number)</extracomment>
        <translation>
            <numerusform> jour</numerusform>
            <numerusform> jours</numerusform>
        </translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Days photos are kept</source>
        <extracomment>Accessible name of the days photos are kept</extracomment>
        <translation>Nombre de jours de conservation des photos</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Keep guests&apos; photos for printing again: at m&amp;ost</source>
        <extracomment>Label before the size and days limits of the kept photos</extracomment>
        <translation>Conserver les photos des invités pour les réimprimer&#xa0;: au plu&amp;s</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>and</source>
        <extracomment>Between the size and the days limits of the kept photos</extracomment>
        <translation>et</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>No history is kept.</source>
        <translation>Aucun historique n&apos;est conservé.</translation>
    </message>
    <message>
        <location line="+23"/>
        <location line="+28"/>
        <source>The history could not be read and was started anew; the old file was kept as %1.</source>
        <extracomment>Shown when the history&apos;s database could not be read; %1 where the damaged file was put</extracomment>
        <translation>Impossible de lire l&apos;historique, qui a été recommencé&#x202f;; l&apos;ancien fichier a été conservé sous %1.</translation>
    </message>
    <message>
        <location line="-22"/>
        <source>The history cannot be saved on this computer (%1); this session&apos;s prints are listed until the relay ends.</source>
        <extracomment>Shown when the history cannot be written; %1 the reason</extracomment>
        <translation>L&apos;historique ne peut pas être enregistré sur cet ordinateur (%1)&#x202f;; les impressions de cette session restent listées jusqu&apos;à l&apos;arrêt du relais.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The history cannot be saved now (%1). Printing goes on; the prints are kept and saved once it can be written again.</source>
        <translation>L&apos;historique ne peut pas être enregistré pour l&apos;instant (%1). L&apos;impression continue&#xa0;; les impressions sont conservées et enregistrées dès qu&apos;il pourra de nouveau être écrit.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Photos cannot be saved for printing again now (%1). They are kept and saved once the folder can be written again.</source>
        <translation>Les photos ne peuvent pas être enregistrées pour une réimpression pour l&apos;instant (%1). Elles sont conservées et enregistrées dès que le dossier sera de nouveau accessible en écriture.</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>the start of the history</source>
        <translation>le début de l&apos;historique</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Since %1: %2 on %3</source>
        <extracomment>Totals of the event: %1 since when, %2 the prints (&quot;12 prints&quot;), %3 the sheets (&quot;8 sheets&quot;)</extracomment>
        <translation>Depuis %1&#xa0;: %2 sur %3</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1: %2, %3</source>
        <extracomment>Totals of one printer or kind: %1 its name, %2 the prints (&quot;12 prints&quot;), %3 the sheets</extracomment>
        <translation>%1&#xa0;: %2, %3</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Print Again</source>
        <extracomment>Title of the dialog that prints a photo of the history again</extracomment>
        <translation>Réimprimer</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Copies of this %1 to print again:</source>
        <extracomment>Label of the number of copies to print again; %1 the kind of print (&quot;Standard print&quot;)</extracomment>
        <translation>Nombre de copies à réimprimer (%1)&#xa0;:</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Print</source>
        <extracomment>Button of the dialog that prints a photo again</extracomment>
        <translation>Imprimer</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>The photo could not be printed again: %1</source>
        <extracomment>Shown when printing a photo again failed; %1 why</extracomment>
        <translation>Impossible de réimprimer la photo&#xa0;: %1</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>The print could not be cancelled: %1</source>
        <extracomment>Shown when cancelling a print failed; %1 why</extracomment>
        <translation>Impossible d&apos;annuler l&apos;impression&#xa0;: %1</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>The page could not be previewed: %1</source>
        <extracomment>Shown when the page of a print could not be shown in a PDF viewer; %1 why</extracomment>
        <translation>Impossible d&apos;afficher l&apos;aperçu de la page&#xa0;: %1</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>The photo could not be written to %1: %2</source>
        <extracomment>Shown when the photo could not be written for the viewer; %1 the file, %2 why</extracomment>
        <translation>Impossible d&apos;écrire la photo dans %1&#xa0;: %2</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>No program on this computer opens photos. The photo is here: %1</source>
        <extracomment>Shown when no program on the computer opens the photo; %1 where the copy of it is</extracomment>
        <translation>Aucun programme de cet ordinateur n&apos;ouvre les photos. La photo se trouve ici&#xa0;: %1</translation>
    </message>
    <message>
        <location line="+33"/>
        <location line="+35"/>
        <source>Export the History</source>
        <extracomment>Title of the dialog that chooses where the history is exported
----------
Title of the alert when the history could not be exported</extracomment>
        <translation>Exporter l&apos;historique</translation>
    </message>
    <message>
        <location line="-32"/>
        <source>CSV files (*.csv)</source>
        <extracomment>File type in the export dialog</extracomment>
        <translation>Fichiers CSV (*.csv)</translation>
    </message>
    <message numerus="yes">
        <location line="+23"/>
        <source>%n print(s) exported to %1.</source>
        <extracomment>Shown under the list once the history was exported; %n how many prints, %1 the file</extracomment>
        <translation>
            <numerusform>%n impression exportée vers %1.</numerusform>
            <numerusform>%n impressions exportées vers %1.</numerusform>
        </translation>
    </message>
    <message>
        <location line="+11"/>
        <source>The history could not be exported to %1.</source>
        <extracomment>Alert when the history could not be exported; %1 the file</extracomment>
        <translation>L&apos;historique n&apos;a pas pu être exporté vers %1.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Clear the history?</source>
        <extracomment>Question before the history is cleared</extracomment>
        <translation>Vider l&apos;historique&#x202f;?</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The list of prints and the guests&apos; photos kept for printing again are removed. Prints still waiting or printing stay until they are done.</source>
        <extracomment>What clearing the history does</extracomment>
        <translation>La liste des impressions et les photos des invités conservées pour être réimprimées seront supprimées. Les impressions encore en attente ou en cours restent jusqu&apos;à ce qu&apos;elles soient terminées.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;Clear History</source>
        <extracomment>Button that clears the history</extracomment>
        <translation>&amp;Vider l&apos;historique</translation>
    </message>
</context>
<context>
    <name>RelayCoordinator</name>
    <message>
        <location filename="../src/app/relaycoordinator.cpp" line="+391"/>
        <source>Enter a name that apps can show.</source>
        <extracomment>Shown under the server name while it is empty: apps would find no name to show</extracomment>
        <translation>Saisissez un nom que les applications peuvent afficher.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The name is too long for the network: at most %1 bytes, this one has %2 (accented letters and symbols take two to four bytes each).</source>
        <extracomment>Shown under the server name while it is too long; %1 the most bytes, %2 the bytes of the name. Letters outside English take two to four bytes each.</extracomment>
        <translation>Le nom est trop long pour le réseau&#xa0;: %1 octets au maximum, celui-ci en compte %2 (les lettres accentuées et les symboles occupent chacun deux à quatre octets).</translation>
    </message>
</context>
<context>
    <name>RequestRefusal</name>
    <message>
        <location filename="../src/core/requestrefusal.cpp" line="+23"/>
        <source>The request is not a complete form.</source>
        <extracomment>Why a print request was refused: the HTTP body is not a multipart form</extracomment>
        <translation>La demande n&apos;est pas un formulaire complet.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The request is not a JSON object.</source>
        <extracomment>Why a print request was refused: the USB message is not a JSON object</extracomment>
        <translation>La demande n&apos;est pas un objet JSON.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The field &quot;%1&quot; is missing.</source>
        <extracomment>Why a print request was refused; %1 is the name of the missing field, e.g. image</extracomment>
        <translation>Le champ «&#xa0;%1&#xa0;» est manquant.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The field &quot;%1&quot; does not hold text.</source>
        <extracomment>Why a print request was refused; %1 is the name of the field</extracomment>
        <translation>Le champ «&#xa0;%1&#xa0;» ne contient pas de texte.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The image (&quot;%1&quot;) is not base64 text.</source>
        <extracomment>Why a print request was refused; %1 is the name of the image field</extracomment>
        <translation>L&apos;image («&#xa0;%1&#xa0;») n&apos;est pas du texte en base64.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The image (&quot;%1&quot;) is not a picture the relay can read.</source>
        <extracomment>Why a print request was refused; %1 is the name of the image field</extracomment>
        <translation>L&apos;image («&#xa0;%1&#xa0;») n&apos;est pas une image que le relais sait lire.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The print type &quot;%1&quot; is none of standard, strip and strip_landscape.</source>
        <extracomment>Why a print request was refused; %1 is the print type the app sent</extracomment>
        <translation>Le type d&apos;impression «&#xa0;%1&#xa0;» n&apos;est ni standard, ni strip, ni strip_landscape.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The number of copies (&quot;%1&quot;) is not a whole number of 0 or more.</source>
        <extracomment>Why a print request was refused; %1 is the name of the field with the number of copies</extracomment>
        <translation>Le nombre de copies («&#xa0;%1&#xa0;») n&apos;est pas un nombre entier positif ou nul.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The upload is larger than the limit.</source>
        <extracomment>Why a print request was refused: the upload is over the size limit</extracomment>
        <translation>L&apos;envoi dépasse la taille maximale.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The upload arrived slower than the minimum rate.</source>
        <extracomment>Why a print request was refused: its upload arrived too slowly and the connection was closed</extracomment>
        <translation>L&apos;envoi est arrivé plus lentement que le débit minimal.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>A connection without a request was closed at the connection limit.</source>
        <extracomment>Why a connection was closed before it sent a request: the relay, or the client, had as many connections open as allowed</extracomment>
        <translation>Une connexion sans demande a été fermée à la limite de connexions.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The client&apos;s uploads held all the memory one client may use.</source>
        <extracomment>Why a print request was refused: the client&apos;s other uploads held all the memory one client may use</extracomment>
        <translation>Les envois du client occupaient toute la mémoire qu&apos;un client peut utiliser.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The upload used a transfer coding other than chunked.</source>
        <extracomment>Why a print request was refused: its body was compressed or encoded in a way the relay does not read</extracomment>
        <translation>L&apos;envoi utilisait un codage de transfert autre que «&#xa0;chunked&#xa0;».</translation>
    </message>
    <message>
        <location line="+43"/>
        <source>USB</source>
        <extracomment>How a print request reached the relay: over a USB cable</extracomment>
        <translation>USB</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Wi-Fi</source>
        <extracomment>How a print request reached the relay: over the network</extracomment>
        <translation>Wi-Fi</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <location filename="../src/app/singleinstance.cpp" line="+55"/>
        <source>The print relay is already running on this desktop (process %1).</source>
        <extracomment>Said when a second relay is started; %1 is the process id of the relay that runs.</extracomment>
        <translation>Le relais d&apos;impression est déjà en cours d&apos;exécution sur ce bureau (processus %1).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The print relay is already running on this desktop.</source>
        <extracomment>Said when a second relay is started.</extracomment>
        <translation>Le relais d&apos;impression est déjà en cours d&apos;exécution sur ce bureau.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Only one relay can print for this desktop. Use the window of the relay that is running; this one closes without serving any capture app.</source>
        <extracomment>Below &quot;The print relay is already running…&quot; in the alert of a second relay.</extracomment>
        <translation>Un seul relais peut imprimer pour ce bureau. Utilisez la fenêtre du relais en cours d&apos;exécution&#x202f;; celui-ci se ferme sans servir aucune application de prise de vue.</translation>
    </message>
</context>
<context>
    <name>USBChannel</name>
    <message>
        <location filename="../src/usb/channel/usbchannelerror.cpp" line="+19"/>
        <source>Could not connect to port %1 on USB device %2: %3</source>
        <extracomment>Description of a failed USB connection to the capture app; %1 is the port, %2 the device number, %3 the reason</extracomment>
        <translation>Impossible de se connecter au port %1 de l&apos;appareil USB %2&#xa0;: %3</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>The channel was closed before it connected.</source>
        <extracomment>Description of a USB connection attempt that was given up before it completed</extracomment>
        <translation>Le canal a été fermé avant d&apos;être connecté.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>The device sent a frame of protocol version %1; only version 1 is understood.</source>
        <extracomment>Description of the end of a USB channel whose device sent a frame of an unknown protocol version</extracomment>
        <translation>L&apos;appareil a envoyé une trame de la version %1 du protocole&#x202f;; seule la version 1 est prise en charge.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>The device announced a frame payload of %1 bytes, more than the limit of %2 bytes.</source>
        <extracomment>Description of the end of a USB channel whose device announced a frame too large to accept</extracomment>
        <translation>L&apos;appareil a annoncé une charge utile de trame de %1 octets, au-delà de la limite de %2 octets.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>The connection to the device was lost: %1</source>
        <extracomment>Description of a USB channel that failed while reading or writing; %1 is the system&apos;s reason</extracomment>
        <translation>La connexion à l&apos;appareil a été perdue&#xa0;: %1</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>The connection to the device ended in the middle of a frame.</source>
        <extracomment>Description of a USB channel that ended while a frame was only partly received</extracomment>
        <translation>La connexion à l&apos;appareil s&apos;est terminée au milieu d&apos;une trame.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The device did not send the rest of a frame within %1 seconds.</source>
        <extracomment>Description of a USB channel ended because a frame&apos;s payload did not arrive in time; %1 is seconds</extracomment>
        <translation>L&apos;appareil n&apos;a pas envoyé la suite d&apos;une trame dans les %1 secondes.</translation>
    </message>
    <message>
        <location filename="../src/usb/channel/usbhub.cpp" line="+229"/>
        <source>the device refused the connection</source>
        <extracomment>Reason a USB connection failed: the capture app does not accept connections</extracomment>
        <translation>l&apos;appareil a refusé la connexion</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>the device is not attached</source>
        <extracomment>Reason a USB connection failed: usbmuxd does not know the device</extracomment>
        <translation>l&apos;appareil n&apos;est pas branché</translation>
    </message>
</context>
<context>
    <name>USBPrintServer</name>
    <message>
        <location filename="../src/usb/protocol/usbprintserver.cpp" line="+304"/>
        <source>USB Print Server</source>
        <extracomment>Name of the USB print server component</extracomment>
        <translation>Serveur d&apos;impression USB</translation>
    </message>
</context>
<context>
    <name>UserPrefs</name>
    <message>
        <location filename="../src/printing/userprefs.cpp" line="+373"/>
        <source>The settings cannot be saved to &quot;%1&quot;: changes made now last only until the relay quits. Make that file and its folder writable for this user (and check that the disk has room), then change any setting: everything changed meanwhile is saved with it.</source>
        <extracomment>Shown (and logged) when the preferences file cannot be written; %1 is its path.</extracomment>
        <translation>Impossible d&apos;enregistrer les paramètres dans «&#xa0;%1&#xa0;»&#xa0;: les modifications faites maintenant ne durent que jusqu&apos;à la fermeture du relais. Rendez ce fichier et son dossier accessibles en écriture pour cet utilisateur (et vérifiez qu&apos;il reste de la place sur le disque), puis modifiez n&apos;importe quel paramètre&#xa0;: tout ce qui a été modifié entre-temps sera enregistré avec lui.</translation>
    </message>
</context>
<context>
    <name>ViewController</name>
    <message>
        <location filename="../src/ui/viewcontroller.ui" line="+20"/>
        <source>Framelight Print Relay</source>
        <extracomment>Title of the main window</extracomment>
        <translation>Framelight Print Relay</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>FRAMELIGHT PRINT RELAY — SERVER NAME</source>
        <extracomment>Small heading above the server name in the main window</extracomment>
        <translation>FRAMELIGHT PRINT RELAY — NOM DU SERVEUR</translation>
    </message>
    <message>
        <location line="+48"/>
        <source>Starting…</source>
        <extracomment>Status line of the main window while the print service starts</extracomment>
        <translation>Démarrage…</translation>
    </message>
    <message>
        <location line="+14"/>
        <location filename="../src/ui/viewcontroller.cpp" line="+1051"/>
        <source>Rename…</source>
        <extracomment>Button of the main window that renames the server
----------
Button in the alert of a failed publication: choose another server name</extracomment>
        <translation>Renommer…</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Printers</source>
        <extracomment>Group of the main window with the two printers</extracomment>
        <translation>Imprimantes</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Standard prints</source>
        <extracomment>Main window: heading of the standard printer&apos;s row</extracomment>
        <translation>Tirages standard</translation>
    </message>
    <message>
        <location line="+20"/>
        <location line="+43"/>
        <source>Configure…</source>
        <extracomment>Main window: button that configures the printer of standard prints
----------
Main window: button that configures the printer of strips</extracomment>
        <translation>Configurer…</translation>
    </message>
    <message>
        <location line="-13"/>
        <source>Strips</source>
        <extracomment>Main window: heading of the strip printer&apos;s row</extracomment>
        <translation>Bandes photo</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Where capture apps reach the relay</source>
        <extracomment>Group of the main window that tells where capture apps reach the relay</extracomment>
        <translation>Où les applications de prise de vue joignent le relais</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Wi-Fi</source>
        <extracomment>Main window: heading of the network addresses (port 11000)</extracomment>
        <translation>Wi-Fi</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>USB</source>
        <extracomment>Main window: heading of the count of USB devices</extracomment>
        <translation>USB</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Apps on the same network find the relay by its name.</source>
        <extracomment>Main window: how capture apps find the relay on the network</extracomment>
        <translation>Les applications du même réseau trouvent le relais par son nom.</translation>
    </message>
    <message>
        <location line="+25"/>
        <location filename="../src/ui/viewcontroller.cpp" line="-475"/>
        <source>Last photo</source>
        <extracomment>Main window: heading of the preview of the last photo</extracomment>
        <translation>Dernière photo</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>No photo printed yet</source>
        <extracomment>Main window: shown where the last photo goes before any was printed</extracomment>
        <translation>Aucune photo imprimée pour l&apos;instant</translation>
    </message>
    <message>
        <location filename="../src/app/relaycoordinator.cpp" line="-216"/>
        <source>An error occurred publishing the print service on the network.</source>
        <extracomment>Error prefix used for errors generated by the bonjour service.</extracomment>
        <translation>Une erreur s&apos;est produite lors de la publication du service d&apos;impression sur le réseau.</translation>
    </message>
    <message>
        <location filename="../src/ui/viewcontroller.cpp" line="-475"/>
        <source>margins %1/%2/%3/%4 %5</source>
        <extracomment>Summary of a print setup in the main window: the four margins (top, bottom, left, right) and, %5, the symbol of their unit (mm or in)</extracomment>
        <translation>marges %1/%2/%3/%4 %5</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>in</source>
        <translation>po</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>orientation swapped</source>
        <extracomment>Summary of a print setup in the main window: the orientation swap is on</extracomment>
        <translation>orientation inversée</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Standard print</source>
        <extracomment>Kind of the last print in the main window</extracomment>
        <translation>Tirage standard</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Photo strip</source>
        <extracomment>Kind of the last print in the main window</extracomment>
        <translation>Bande photo</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Landscape strip</source>
        <extracomment>Kind of the last print in the main window</extracomment>
        <translation>Bande paysage</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Ready: capture apps can send photos.</source>
        <extracomment>Status line of the main window when the print service runs and is published</extracomment>
        <translation>Prêt&#xa0;: les applications de prise de vue peuvent envoyer des photos.</translation>
    </message>
    <message>
        <location line="+98"/>
        <source>Stop the print server?</source>
        <extracomment>Question before the window closes while the print server is in use</extracomment>
        <translation>Arrêter le serveur d&apos;impression&#x202f;?</translation>
    </message>
    <message numerus="yes">
        <location line="+4"/>
        <source>%n print(s) are under way; they are finished first.</source>
        <extracomment>Why closing the window matters: prints still being received or printed</extracomment>
        <translation>
            <numerusform>%n impression est en cours&#x202f;; elle sera d&apos;abord terminée.</numerusform>
            <numerusform>%n impressions sont en cours&#x202f;; elles seront d&apos;abord terminées.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+4"/>
        <source>%n device(s) connected over USB will lose the print server.</source>
        <extracomment>Why closing the window matters: iPads connected over USB</extracomment>
        <translation>
            <numerusform>%n appareil connecté en USB perdra le serveur d&apos;impression.</numerusform>
            <numerusform>%n appareils connectés en USB perdront le serveur d&apos;impression.</numerusform>
        </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Apps on the network cannot print until it runs again.</source>
        <extracomment>After the counts: what closing does to apps on the network</extracomment>
        <translation>Les applications du réseau ne pourront plus imprimer tant qu&apos;il ne sera pas relancé.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;Stop the Server</source>
        <extracomment>Button of the question before closing: stops the print server and closes the window</extracomment>
        <translation>Arrêter le &amp;serveur</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>About %1</source>
        <extracomment>The About box: %1 the version, %2 the folder of the operator&apos;s guide, the README and the licence</extracomment>
        <translation>À propos de %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Version %1

Prints the photos that photo-booth capture apps send over Wi-Fi and USB.

Licence: no licence has been chosen yet; all rights are reserved (see the copyright file).
The operator&apos;s guide, the licence and the README: %2</source>
        <translation>Version %1

Imprime les photos envoyées par les applications de prise de vue de photobooth en Wi-Fi et en USB.

Licence&#xa0;: aucune licence n&apos;a encore été choisie&#x202f;; tous droits réservés (voir le fichier copyright).
Guide de l&apos;opérateur, licence et README&#xa0;: %2</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>The operator&apos;s guide</source>
        <extracomment>What Help opens, in the alert shown when no program opens it</extracomment>
        <translation>Le guide de l&apos;opérateur</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The operator&apos;s guide is not installed.</source>
        <extracomment>Alert of Help when the operator&apos;s guide is not on this computer</extracomment>
        <translation>Le guide de l&apos;opérateur n&apos;est pas installé.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>It was looked for at %1. The manual page, &quot;man framelight-relay&quot;, has the same guide.</source>
        <extracomment>Where Help looked for the operator&apos;s guide; %1 the file. man framelight-relay has the same guide.</extracomment>
        <translation>Il a été cherché à l&apos;emplacement %1. La page de manuel «&#xa0;man framelight-relay&#xa0;» contient le même guide.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>%1 could not be opened.</source>
        <extracomment>Alert when no program on the computer opens a file; %1 what it is (&quot;The operator&apos;s guide&quot;)</extracomment>
        <translation>%1 n&apos;a pas pu être ouvert.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>No program on this computer opens this kind of file. Open it with another program or copy it to another computer; it is here:
%1</source>
        <extracomment>Under the alert when no program opens a file: %1 the file&apos;s full path</extracomment>
        <translation>Aucun programme de cet ordinateur n&apos;ouvre ce type de fichier. Ouvrez-le avec un autre programme ou copiez-le sur un autre ordinateur&#x202f;; il se trouve ici&#xa0;:
%1</translation>
    </message>
    <message>
        <location line="+45"/>
        <source>Standar&amp;d prints:</source>
        <extracomment>First-run line: label of the printer and paper chosen for standard prints; D is its access key</extracomment>
        <translation>&amp;Tirages standard&#xa0;:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Photo printer and paper for standard prints</source>
        <extracomment>Accessible name of the first-run choice of printer and paper for standard prints</extracomment>
        <translation>Imprimante photo et papier des tirages standard</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Strips:</source>
        <extracomment>First-run line: label of the printer and paper chosen for strips</extracomment>
        <translation>Bandes photo&#xa0;:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Photo printer and paper for strips</source>
        <extracomment>Accessible name of the first-run choice of printer and paper for strips</extracomment>
        <translation>Imprimante photo et papier des bandes photo</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>&amp;Use These Printers</source>
        <extracomment>First-run line: the printers and papers chosen become those of standard prints and strips; U is its access key</extracomment>
        <translation>Utiliser ces i&amp;mprimantes</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Loo&amp;k Again</source>
        <extracomment>First-run line: asks the computer for its photo printers again (after one is plugged in); K is its access key</extracomment>
        <translation>C&amp;hercher à nouveau</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>No printer has been chosen for standard prints or strips yet: they go to this computer&apos;s default printer.</source>
        <translation>Aucune imprimante n&apos;a encore été choisie pour les tirages standard ni pour les bandes photo&#xa0;: ils partent vers l&apos;imprimante par défaut de cet ordinateur.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>No printer has been chosen for standard prints yet: they go to this computer&apos;s default printer.</source>
        <extracomment>First-run line above the printers, while standard prints have no printer chosen</extracomment>
        <translation>Aucune imprimante n&apos;a encore été choisie pour les tirages standard&#xa0;: ils partent vers l&apos;imprimante par défaut de cet ordinateur.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>No printer has been chosen for strips yet: they go to this computer&apos;s default printer.</source>
        <translation>Aucune imprimante n&apos;a encore été choisie pour les bandes photo&#xa0;: elles partent vers l&apos;imprimante par défaut de cet ordinateur.</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Looking for photo printers…</source>
        <extracomment>First-run line while the computer is asked for its photo printers</extracomment>
        <translation>Recherche des imprimantes photo…</translation>
    </message>
    <message>
        <location line="+78"/>
        <source>Choose a photo printer and its paper for each kind of print, or any printer with Configure….</source>
        <extracomment>First-run line when photo printers were found; Configure… is the button beside each printer</extracomment>
        <translation>Choisissez une imprimante photo et son papier pour chaque type de tirage, ou n&apos;importe quelle imprimante avec «&#xa0;Configurer…&#xa0;».</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>No photo printer was found. Connect one, add it in the computer&apos;s printer settings and look again, or choose any printer with Configure….</source>
        <translation>Aucune imprimante photo n&apos;a été trouvée. Branchez-en une, ajoutez-la dans les réglages d&apos;impression de l&apos;ordinateur et cherchez à nouveau, ou choisissez n&apos;importe quelle imprimante avec «&#xa0;Configurer…&#xa0;».</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>&amp;Rename…</source>
        <extracomment>Main window button that renames the server; R is its access key</extracomment>
        <translation>&amp;Renommer…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Rename the server</source>
        <extracomment>Accessible name of the rename button</extracomment>
        <translation>Renommer le serveur</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Changes the name capture apps see</source>
        <extracomment>Accessible description of the rename button</extracomment>
        <translation>Modifie le nom que voient les applications de prise de vue</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;Configure…</source>
        <extracomment>Main window button that configures the printer of standard prints; C is its access key</extracomment>
        <translation>&amp;Configurer…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Configure the standard printer</source>
        <extracomment>Accessible name of the button that configures the printer of standard prints</extracomment>
        <translation>Configurer l&apos;imprimante standard</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Chooses the printer, paper and margins in the print dialog</source>
        <extracomment>Accessible description of the configure buttons</extracomment>
        <translation>Choisit l&apos;imprimante, le papier et les marges dans la boîte de dialogue d&apos;impression</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Con&amp;figure…</source>
        <extracomment>Main window button that configures the printer of strips; F is its access key</extracomment>
        <translation>Con&amp;figurer…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Configure the strip printer</source>
        <extracomment>Accessible name of the button that configures the printer of strips</extracomment>
        <translation>Configurer l&apos;imprimante à bandes</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Print server status light</source>
        <extracomment>Accessible name of the coloured light beside the service&apos;s status</extracomment>
        <translation>Voyant d&apos;état du serveur d&apos;impression</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>&amp;Menu</source>
        <extracomment>The main window&apos;s menu button</extracomment>
        <translation>&amp;Menu</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Menu</source>
        <translation>Menu</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>&amp;Help</source>
        <extracomment>Menu entry that opens the operator&apos;s guide</extracomment>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;About Framelight Print Relay</source>
        <extracomment>Menu entry with the version and licence</extracomment>
        <translation>À &amp;propos de Framelight Print Relay</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;Quit</source>
        <extracomment>Menu entry that stops the print server and closes the window</extracomment>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <location line="+57"/>
        <source>Settings not saved</source>
        <translation>Paramètres non enregistrés</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Refused</source>
        <extracomment>Main window: heading of the line about refused print requests</extracomment>
        <translation>Refusées</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Refused print requests</source>
        <extracomment>Accessible name of the line about refused print requests</extracomment>
        <translation>Demandes d&apos;impression refusées</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Resume printing</source>
        <extracomment>Button shown beside a stopped printer; re-enables its print queue</extracomment>
        <translation>Reprendre l&apos;impression</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Lets the %1 print again</source>
        <extracomment>Accessible description of the resume button; %1 is &quot;Standard printer&quot; or &quot;Strip printer&quot;</extracomment>
        <translation>Permet à nouveau l&apos;impression (%1)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Paper loaded…</source>
        <extracomment>Button beside a printer&apos;s state: the operator says how much paper and ribbon was loaded</extracomment>
        <translation>Papier chargé…</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Sets how many prints the paper and ribbon loaded in this printer make (%1)</source>
        <extracomment>Accessible description of the paper button; %1 is &quot;Standard printer&quot; or &quot;Strip printer&quot;</extracomment>
        <translation>Indique combien de tirages permettent le papier et le ruban chargés dans cette imprimante (%1)</translation>
    </message>
    <message>
        <location line="+17"/>
        <location line="+491"/>
        <source>Standard printer</source>
        <extracomment>The printer of standard prints, in the accessible names and descriptions of its controls</extracomment>
        <translation>Imprimante standard</translation>
    </message>
    <message>
        <location line="-489"/>
        <source>Standard printer status</source>
        <extracomment>Accessible name of the line telling the state of the printer of standard prints</extracomment>
        <translation>État de l&apos;imprimante standard</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>R&amp;esume printing</source>
        <extracomment>The resume button of the standard printer; E is its access key</extracomment>
        <translation>Reprendre l&apos;&amp;impression</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;Paper loaded…</source>
        <extracomment>The paper button of the standard printer; P is its access key</extracomment>
        <translation>&amp;Papier chargé…</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+485"/>
        <source>Strip printer</source>
        <extracomment>The printer of strips, in the accessible names and descriptions of its controls</extracomment>
        <translation>Imprimante à bandes</translation>
    </message>
    <message>
        <location line="-483"/>
        <source>Strip printer status</source>
        <extracomment>Accessible name of the line telling the state of the printer of strips</extracomment>
        <translation>État de l&apos;imprimante à bandes</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Resume pr&amp;inting</source>
        <extracomment>The resume button of the strip printer; I is its access key</extracomment>
        <translation>Reprendre l&apos;impressi&amp;on</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Paper &amp;loaded…</source>
        <extracomment>The paper button of the strip printer; L is its access key</extracomment>
        <translation>Papier char&amp;gé…</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Resume &amp;automatically every 30 s after a printer error</source>
        <extracomment>Check box under the printers: a printer stopped by its own error (no paper...) is restarted every 30 s</extracomment>
        <translation>Reprendre a&amp;utomatiquement toutes les 30 s après une erreur</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Accept prints while a printer is &amp;stopped</source>
        <extracomment>Check box under the printers: prints are taken while their printer is stopped, and wait for it</extracomment>
        <translation>Accepter les impressions quand une imprimante est arrê&amp;tée</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>When off, apps are told why a print cannot be made now; when on, their prints wait and come out once the printer is back</source>
        <extracomment>Accessible description of the check box that accepts prints for a stopped printer</extracomment>
        <translation>Désactivé&#xa0;: les applications apprennent pourquoi une impression est impossible pour le moment&#x202f;; activé&#xa0;: leurs impressions attendent et sortent dès que l&apos;imprimante est de nouveau disponible</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Apps asking for more copies of one photo are told so and nothing is printed</source>
        <extracomment>Accessible description of the most copies setting</extracomment>
        <translation>Les applications qui demandent plus de copies d&apos;une photo en sont informées et rien n&apos;est imprimé</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Most copies per pri&amp;nt:</source>
        <extracomment>Label of the setting that limits the copies one request may ask for</extracomment>
        <translation>Nombre maximal de copies par &amp;demande&#xa0;:</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>The print history is not being saved</source>
        <translation>L&apos;historique des impressions n&apos;est pas enregistré</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Photos are not being kept for printing again</source>
        <translation>Les photos ne sont pas conservées pour une réimpression</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1. Printing goes on; what is missed is saved once it can be written again.</source>
        <extracomment>Text of the notification when the history cannot be written; %1 the reason</extracomment>
        <translation>%1. L&apos;impression continue&#xa0;; ce qui manque sera enregistré dès que l&apos;écriture sera de nouveau possible.</translation>
    </message>
    <message>
        <location line="+96"/>
        <source>%1: %2</source>
        <extracomment>One printer of a group of printers (a CUPS class) in the main window: %1 its name, %2 its state</extracomment>
        <translation>%1&#xa0;: %2</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>%1 %2&#xa0;%</source>
        <extracomment>A supply level after a printer&apos;s state: %1 the supply&apos;s name (&quot;Ribbon&quot;), %2 the percentage left</extracomment>
        <translation>%1 %2&#xa0;%</translation>
    </message>
    <message numerus="yes">
        <location line="+8"/>
        <source>%1 of %n prints left</source>
        <extracomment>Paper and ribbon left in a printer, as the relay counts them: %1 prints left, %n prints loaded</extracomment>
        <translation>
            <numerusform>encore %1 sur %n tirage</numerusform>
            <numerusform>encore %1 sur %n tirages</numerusform>
        </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>running low</source>
        <extracomment>Added to a printer&apos;s state when its paper or ribbon is nearly used up</extracomment>
        <translation>bientôt épuisé</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Ready</source>
        <extracomment>State of a printer that is idle and takes prints</extracomment>
        <translation>Prête</translation>
    </message>
    <message numerus="yes">
        <location line="+3"/>
        <source>Printing (%n waiting)</source>
        <extracomment>State of a printer that is printing; %n is the number of prints waiting behind the current one</extracomment>
        <translation>
            <numerusform>Impression en cours (%n en attente)</numerusform>
            <numerusform>Impression en cours (%n en attente)</numerusform>
        </translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Stopped: %1</source>
        <extracomment>State of a stopped printer; %1 is the reason in a sentence (&quot;The printer is out of paper.&quot;)</extracomment>
        <translation>Arrêtée&#xa0;: %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The print queue no longer exists.</source>
        <extracomment>State of a printer whose print queue was removed from the computer</extracomment>
        <translation>La file d&apos;attente d&apos;impression n&apos;existe plus.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The print system does not answer.</source>
        <extracomment>State of a printer when the computer&apos;s print system (CUPS) does not answer</extracomment>
        <translation>Le système d&apos;impression ne répond pas.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Paper loaded in %1</source>
        <extracomment>Title of the dialog where the operator says how much paper was loaded; %1 is the printer&apos;s name</extracomment>
        <translation>Papier chargé dans %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>How many prints do the paper and ribbon just loaded make?
The relay counts them down as prints come out (0: do not count).</source>
        <extracomment>Label of the number asked when paper and ribbon are loaded</extracomment>
        <translation>Combien de tirages permettent le papier et le ruban qui viennent d&apos;être chargés&#x202f;?
Le relais les décompte au fil des impressions (0&#xa0;: ne pas compter).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Start counting</source>
        <extracomment>Button of the paper dialog: start counting from the number entered</extracomment>
        <translation>Commencer le décompte</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Printer &quot;%1&quot; is running low</source>
        <extracomment>Title of the desktop notification when a printer&apos;s paper or ribbon runs low; %1 the printer&apos;s name</extracomment>
        <translation>Imprimante «&#xa0;%1&#xa0;»&#xa0;: consommables bientôt épuisés</translation>
    </message>
    <message numerus="yes">
        <location line="+3"/>
        <source>%n prints left.</source>
        <extracomment>Text of the notification when paper or ribbon runs low</extracomment>
        <translation>
            <numerusform>Plus que %n tirage.</numerusform>
            <numerusform>Plus que %n tirages.</numerusform>
        </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Load new paper and ribbon soon.</source>
        <translation>Chargez bientôt du papier et un ruban neufs.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Printer &quot;%1&quot; stopped</source>
        <extracomment>Title of the desktop notification when a printer stops; %1 is the printer&apos;s name</extracomment>
        <translation>Imprimante «&#xa0;%1&#xa0;» arrêtée</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Looking for printers…</source>
        <extracomment>Main window, where prints go, while the relay still reads the printers&apos; setups</extracomment>
        <translation>Recherche des imprimantes…</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>one strip per sheet</source>
        <extracomment>Summary of the strip setup in the main window: single-strip mode is on</extracomment>
        <translation>une bande par feuille</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Retry</source>
        <extracomment>Button title in fatal error popup that retries the operation</extracomment>
        <translation>Réessayer</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Quit</source>
        <extracomment>Button title in fatal error popup that quits the app</extracomment>
        <translation>Quitter</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Close</source>
        <extracomment>Button title in fatal error popup that closes it and leaves the relay as it is</extracomment>
        <translation>Fermer</translation>
    </message>
    <message>
        <location line="+54"/>
        <source>Server Name</source>
        <extracomment>Title of popup to enter new server name</extracomment>
        <translation>Nom du serveur</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Enter a new name for the server</source>
        <extracomment>Message of popup to enter new server name</extracomment>
        <translation>Saisissez un nouveau nom pour le serveur</translation>
    </message>
    <message>
        <location line="+48"/>
        <source>&amp;Rename</source>
        <extracomment>Button of the rename dialog that renames the server</extracomment>
        <translation>&amp;Renommer</translation>
    </message>
    <message>
        <location line="+55"/>
        <source>&amp;Use for These Prints</source>
        <extracomment>The print dialog&apos;s button: the chosen printer and settings become those of the kind of print</extracomment>
        <translation>&amp;Utiliser pour ces impressions</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Photo Booth</source>
        <extracomment>Title of the print dialog tab with the relay&apos;s own settings</extracomment>
        <translation>Photobooth</translation>
    </message>
    <message>
        <location line="+116"/>
        <source>No network connection. Apps on this computer reach port %1.</source>
        <extracomment>Main window, where apps reach the relay, when the computer has no network address</extracomment>
        <translation>Aucune connexion réseau. Les applications de cet ordinateur joignent le port %1.</translation>
    </message>
    <message numerus="yes">
        <location line="+13"/>
        <source>%n device(s) connected</source>
        <extracomment>Main window: how many iOS devices are connected by USB</extracomment>
        <translation>
            <numerusform>%n appareil connecté</numerusform>
            <numerusform>%n appareils connectés</numerusform>
        </translation>
    </message>
    <message>
        <location line="+19"/>
        <source>No request refused since the start</source>
        <extracomment>Main window: no print request has been refused since the relay started</extracomment>
        <translation>Aucune demande refusée depuis le démarrage</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>user %1</source>
        <extracomment>Main window, who sent the last refused request: %1 is the app&apos;s user id</extracomment>
        <translation>utilisateur %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>device %1</source>
        <extracomment>Main window, who sent the last refused request: %1 is the app&apos;s device id</extracomment>
        <translation>appareil %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>app %1</source>
        <extracomment>Main window, who sent the last refused request: %1 is the app&apos;s version</extracomment>
        <translation>application %1</translation>
    </message>
    <message numerus="yes">
        <location line="+3"/>
        <source>%n request(s) refused since the start</source>
        <extracomment>Main window: how many print requests were refused since the relay started</extracomment>
        <translation>
            <numerusform>%n demande refusée depuis le démarrage</numerusform>
            <numerusform>%n demandes refusées depuis le démarrage</numerusform>
        </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Last at %1 over %2: %3</source>
        <extracomment>Main window, the last refused request: %1 its time, %2 Wi-Fi or USB, %3 why it was refused</extracomment>
        <translation>Dernière à %1 via %2&#xa0;: %3</translation>
    </message>
    <message>
        <location line="+42"/>
        <location line="+110"/>
        <source>%1 at %2 failed: %3</source>
        <extracomment>Main window caption of the last photo when printing failed: kind, time, error</extracomment>
        <translation>%1 de %2 en échec&#xa0;: %3</translation>
    </message>
    <message numerus="yes">
        <location line="-107"/>
        <source>%1, %n copies, at %2</source>
        <extracomment>Main window caption of the last photo: kind, number of copies, time</extracomment>
        <translation>
            <numerusform>%1, %n copie, à %2</numerusform>
            <numerusform>%1, %n copies, à %2</numerusform>
        </translation>
    </message>
    <message>
        <location line="+110"/>
        <source>%1 at %2 failed</source>
        <extracomment>Main window caption of the last photo when printing failed for no known reason: kind, time</extracomment>
        <translation>%1 de %2 en échec</translation>
    </message>
    <message numerus="yes">
        <location line="+5"/>
        <source>%1, %n copies, at %2: %3</source>
        <extracomment>Main window caption of the last photo: kind, number of copies, time, how far the print has come (&quot;Queued&quot;, &quot;Completed&quot;... as in the list of recent prints)</extracomment>
        <translation>
            <numerusform>%1, %n copie, à %2&#xa0;: %3</numerusform>
            <numerusform>%1, %n copies, à %2&#xa0;: %3</numerusform>
        </translation>
    </message>
</context>
</TS>
