<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>CommandLine</name>
    <message>
        <location filename="../src/app/commandline.cpp" line="+24"/>
        <source>Prints the photos that photo-booth capture apps send over the network or by USB on the printers chosen for each kind of print.</source>
        <extracomment>Command line help: what the program does</extracomment>
        <translation>Imprime las fotos que envían las apps de captura de fotomatón por la red o por USB en las impresoras elegidas para cada tipo de impresión.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Shows the relay to capture apps under NAME (kept for later launches).</source>
        <extracomment>Command line help of --name; NAME is the value&apos;s placeholder</extracomment>
        <translation>Muestra el servidor a las apps de captura con el nombre NOMBRE (se guarda para los próximos inicios).</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>NAME</source>
        <translation>NOMBRE</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Prints standard prints on the print queue QUEUE (kept for later launches).</source>
        <extracomment>Command line help of --standard-printer; QUEUE is the value&apos;s placeholder</extracomment>
        <translation>Imprime las impresiones estándar en la cola de impresión COLA (se guarda para los próximos inicios).</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+3"/>
        <source>QUEUE</source>
        <translation>COLA</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Prints photo strips on the print queue QUEUE (kept for later launches).</source>
        <extracomment>Command line help of --strip-printer; QUEUE is the value&apos;s placeholder</extracomment>
        <translation>Imprime las tiras de fotos en la cola de impresión COLA (se guarda para los próximos inicios).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Runs without a window; status and errors go to standard error. The default without a display.</source>
        <extracomment>Command line help of --headless</extracomment>
        <translation>Se ejecuta sin ventana; el estado y los errores van a la salida de error estándar. Es lo predeterminado si no hay pantalla.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>%1
Try &apos;%2 --help&apos; for the options.</source>
        <extracomment>Command line: the parser&apos;s error, then how to get help</extracomment>
        <translation>%1
Pruebe «%2 --help» para ver las opciones.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Unexpected argument: %1
Try &apos;%2 --help&apos; for the options.</source>
        <extracomment>Command line: arguments that are not options</extracomment>
        <translation>Argumento inesperado: %1
Pruebe «%2 --help» para ver las opciones.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>--%1 is given more than once.</source>
        <extracomment>Command line: an option given twice</extracomment>
        <translation>--%1 se ha indicado más de una vez.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>--name: %1</source>
        <extracomment>Command line: the name given with --name cannot be published; %1 says why</extracomment>
        <translation>--name: %1</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>there are no print queues on this computer</source>
        <extracomment>Command line: the list of print queues when there is none</extracomment>
        <translation>no hay colas de impresión en este equipo</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>the print queues are: %1</source>
        <translation>las colas de impresión son: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>There is no print queue &quot;%1&quot;; %2. Nothing was changed.</source>
        <extracomment>Command line: a queue given with --standard-printer or --strip-printer does not exist</extracomment>
        <translation>No existe la cola de impresión «%1»; %2. No se ha cambiado nada.</translation>
    </message>
</context>
<context>
    <name>ComposedPrintServer</name>
    <message>
        <location filename="../src/core/composedprintserver.cpp" line="+11"/>
        <source>Unable to start %1. %2</source>
        <extracomment>Format string used for description of error generated when unable to start a print server</extracomment>
        <translation>No se pudo iniciar «%1». %2</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Unable to start the following print servers: 
%1</source>
        <extracomment>Format string used for description of error generated when unable to start multiple print server (i.e wireless &amp; USB)</extracomment>
        <translation>No se pudieron iniciar los siguientes servidores de impresión:
%1</translation>
    </message>
</context>
<context>
    <name>CupsJobTracker</name>
    <message>
        <location filename="../src/history/cupsjobtracker.cpp" line="+298"/>
        <source>The relay stopped before this print reached the print system.</source>
        <translation>El servidor se detuvo antes de que esta impresión llegara al sistema de impresión.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>The relay stopped while sending this print; its unfinished job was cancelled.</source>
        <translation>El servidor se detuvo mientras enviaba esta impresión; su trabajo sin terminar se canceló.</translation>
    </message>
    <message>
        <location line="+140"/>
        <source>The print system no longer knows this job.</source>
        <translation>El sistema de impresión ya no conoce este trabajo.</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>The print system cannot be reached.</source>
        <translation>No se puede contactar con el sistema de impresión.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>The print system did not cancel the print: %1</source>
        <translation>El sistema de impresión no ha cancelado la impresión: %1</translation>
    </message>
</context>
<context>
    <name>DiscoveryServiceError</name>
    <message>
        <location filename="../src/wireless/discoveryserviceerror.cpp" line="+23"/>
        <source>An unkown Bonjour error occurred.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>Se ha producido un error de Bonjour desconocido.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>A Bonjour service with the same name is already present on the network.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>Ya hay un servicio Bonjour con el mismo nombre en la red.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The Bonjour service could not be found on the network.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>No se ha encontrado el servicio Bonjour en la red.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The service is already being published.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>El servicio ya se está publicando.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>A required argument was not provided when configuring the Bonjour service.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>Falta un argumento obligatorio al configurar el servicio Bonjour.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The Bonjour operation was cancelled.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>Se ha cancelado la operación de Bonjour.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>An invalid argument was provided when configuring the Bonjour service.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>Se ha proporcionado un argumento no válido al configurar el servicio Bonjour.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The Bonjour service operation timed out.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>Se ha agotado el tiempo de espera de la operación del servicio Bonjour.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>An unknown Bonjour service error occurred.</source>
        <extracomment>Error message generated from Bonjour error code</extracomment>
        <translation>Se ha producido un error desconocido del servicio Bonjour.</translation>
    </message>
</context>
<context>
    <name>HistoryModel</name>
    <message>
        <location filename="../src/history/historymodel.cpp" line="+37"/>
        <source>Standard</source>
        <extracomment>A kind of print in the list of recent prints: the photo alone.</extracomment>
        <translation>Estándar</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Strip</source>
        <extracomment>A kind of print in the list of recent prints: two strips side by side.</extracomment>
        <translation>Tira</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Landscape strip</source>
        <extracomment>A kind of print in the list of recent prints: two strips one above the other.</extracomment>
        <translation>Tira horizontal</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Queued</source>
        <extracomment>A print&apos;s state in the list of recent prints: waiting in the printer&apos;s queue.</extracomment>
        <translation>En cola</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Printing</source>
        <extracomment>A print&apos;s state in the list of recent prints.</extracomment>
        <translation>Imprimiendo</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Completed</source>
        <extracomment>A print&apos;s state in the list of recent prints: the printer has finished it.</extracomment>
        <translation>Completada</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Failed</source>
        <extracomment>A print&apos;s state in the list of recent prints.</extracomment>
        <translation>Fallida</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Cancelled</source>
        <extracomment>A print&apos;s state in the list of recent prints.</extracomment>
        <translation>Cancelada</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Sending</source>
        <extracomment>A print&apos;s state in the list of recent prints: on its way to the printer&apos;s queue.</extracomment>
        <translation>Enviando</translation>
    </message>
    <message>
        <location line="+68"/>
        <source>%1: %2</source>
        <extracomment>A print&apos;s state and its reason, as a screen reader reads them</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Photo</source>
        <extracomment>Column of the list of recent prints: the photo&apos;s thumbnail.</extracomment>
        <translation>Foto</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Time</source>
        <extracomment>Column of the list of recent prints: when the print was asked for.</extracomment>
        <translation>Hora</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Kind</source>
        <extracomment>Column of the list of recent prints: standard, strip or landscape strip.</extracomment>
        <translation>Tipo</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Copies</source>
        <extracomment>Column of the list of recent prints.</extracomment>
        <translation>Copias</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>State</source>
        <extracomment>Column of the list of recent prints: queued, printing, completed, failed or cancelled.</extracomment>
        <translation>Estado</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Printer</source>
        <extracomment>Column of the list of recent prints: the printer&apos;s queue.</extracomment>
        <translation>Impresora</translation>
    </message>
</context>
<context>
    <name>HistoryStore</name>
    <message>
        <location filename="../src/history/historystore.cpp" line="+401"/>
        <source>The print history could not be read or written.</source>
        <translation>No se pudo leer ni escribir el historial de impresiones.</translation>
    </message>
    <message>
        <location line="+65"/>
        <location line="+249"/>
        <source>%1 is not a folder that can be written</source>
        <translation>%1 no es una carpeta en la que se pueda escribir</translation>
    </message>
    <message>
        <location line="+222"/>
        <source>This print is no longer in the history.</source>
        <translation>Esta impresión ya no está en el historial.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>The photo of this print is no longer kept.</source>
        <translation>La foto de esta impresión ya no se conserva.</translation>
    </message>
    <message>
        <location line="+155"/>
        <location line="+37"/>
        <source>The history could not be saved to %1: %2</source>
        <translation>No se pudo guardar el historial en %1: %2</translation>
    </message>
    <message>
        <location line="+130"/>
        <source>The print history cannot be written now; the print is kept until it can.</source>
        <translation>El historial de impresiones no se puede escribir ahora; la impresión se conserva hasta que se pueda.</translation>
    </message>
</context>
<context>
    <name>HttpImageServer</name>
    <message>
        <location filename="../src/wireless/httpimageserver.cpp" line="+186"/>
        <source>Port %1 is already in use by another program.</source>
        <extracomment>Error message when the wireless print server cannot listen because another program uses its port; %1 is the port number</extracomment>
        <translation>Otro programa ya está usando el puerto %1.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The system does not allow listening on port %1.</source>
        <extracomment>Error message when the wireless print server is not allowed to listen on its port; %1 is the port number</extracomment>
        <translation>El sistema no permite escuchar en el puerto %1.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Unable to listen on port %1: %2.</source>
        <extracomment>Error message when the wireless print server cannot listen on its port; %1 is the port number, %2 the system&apos;s reason</extracomment>
        <translation>No se puede escuchar en el puerto %1: %2.</translation>
    </message>
</context>
<context>
    <name>HttpPrintServer</name>
    <message>
        <location filename="../src/wireless/httpprintserver.cpp" line="+17"/>
        <source>Wireless Printer</source>
        <extracomment>Name of the wireless print server component</extracomment>
        <translation>Servidor de impresión Wi-Fi</translation>
    </message>
</context>
<context>
    <name>PrintError</name>
    <message>
        <location filename="../src/printing/printerror.cpp" line="+26"/>
        <source>%1 copies were asked for; at most %2 copies of a photo are printed here.</source>
        <extracomment>Shown to the operator when an app asks for more copies than allowed (the app hears it in English); %1 the copies asked for, %2 the most allowed</extracomment>
        <translation>Se pidieron %1 copias; aquí se imprimen como máximo %2 copias de una foto.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>The print was not saved: only %2 are free in %1, and %3 must stay free. Free some space or choose a printer.</source>
        <extracomment>Shown to the operator when a print is not saved because the disk is nearly full; %1 the folder, %2 the space left, %3 the space that must stay free</extracomment>
        <translation>No se ha guardado la impresión: solo quedan %2 libres en %1 y deben quedar libres %3. Libere espacio o elija una impresora.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>No program on this computer opens PDF files. The page is kept here: %1</source>
        <extracomment>Shown to the operator when no program opens the PDF of a preview; %1 where the PDF is kept</extracomment>
        <translation>Ningún programa de este equipo abre archivos PDF. La página se guarda aquí: %1</translation>
    </message>
</context>
<context>
    <name>PrintSettingsViewController</name>
    <message>
        <location filename="../src/ui/printsettingsviewcontroller.ui" line="+14"/>
        <source>Photo Booth</source>
        <extracomment>Title of the print dialog tab with the relay&apos;s own settings</extracomment>
        <translation>Fotomatón</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Transpose orientation</source>
        <extracomment>Checkbox that swaps the orientation chosen from the photo&apos;s shape</extracomment>
        <translation>Invertir la orientación</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Print landscape pages in portrait and portrait pages in landscape.</source>
        <extracomment>Tooltip of the transpose orientation checkbox</extracomment>
        <translation>Imprimir las páginas horizontales en vertical y las verticales en horizontal.</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Single strip mode (one strip per sheet)</source>
        <extracomment>Checkbox that prints one strip per sheet</extracomment>
        <translation>Modo de tira única (una tira por hoja)</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Margins</source>
        <extracomment>Title of the group of the four page margins, before its unit is known</extracomment>
        <translation>Márgenes</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Top:</source>
        <extracomment>Label of the top margin field</extracomment>
        <translation>Superior:</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Bottom:</source>
        <extracomment>Label of the bottom margin field</extracomment>
        <translation>Inferior:</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Left:</source>
        <extracomment>Label of the left margin field</extracomment>
        <translation>Izquierdo:</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Right:</source>
        <extracomment>Label of the right margin field</extracomment>
        <translation>Derecho:</translation>
    </message>
    <message>
        <location filename="../src/ui/printsettingsviewcontroller.cpp" line="+199"/>
        <source>On</source>
        <extracomment>Boolean print panel setting value</extracomment>
        <translation>Activado</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Off</source>
        <extracomment>Boolean print panel setting value</extracomment>
        <translation>Desactivado</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Transpose Orientation</source>
        <extracomment>Print settings item name</extracomment>
        <translation>Invertir orientación</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Single Strip Mode</source>
        <extracomment>Print settings item name</extracomment>
        <translation>Modo de tira única</translation>
    </message>
    <message>
        <location line="+104"/>
        <source>Margins (inches)</source>
        <extracomment>Title of the group of the four page margins, in inches</extracomment>
        <translation>Márgenes (pulgadas)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Margins (millimetres)</source>
        <translation>Márgenes (milímetros)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Top margin in %1</source>
        <extracomment>Accessible name of a margin field; %1 is the unit, &quot;inches&quot; or &quot;millimetres&quot;</extracomment>
        <translation>Margen superior en %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Bottom margin in %1</source>
        <extracomment>Accessible name of a margin field; %1 is the unit, &quot;inches&quot; or &quot;millimetres&quot;</extracomment>
        <translation>Margen inferior en %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Left margin in %1</source>
        <extracomment>Accessible name of a margin field; %1 is the unit, &quot;inches&quot; or &quot;millimetres&quot;</extracomment>
        <translation>Margen izquierdo en %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Right margin in %1</source>
        <extracomment>Accessible name of a margin field; %1 is the unit, &quot;inches&quot; or &quot;millimetres&quot;</extracomment>
        <translation>Margen derecho en %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>inches</source>
        <extracomment>Unit of the margins, in the fields&apos; accessible names</extracomment>
        <translation>pulgadas</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>millimetres</source>
        <translation>milímetros</translation>
    </message>
    <message>
        <location line="+59"/>
        <source>in</source>
        <translation>pulg.</translation>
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
        <translation>Un margen no puede ser menor que 0.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Top and bottom margins together must be less than the paper&apos;s height, %1.</source>
        <extracomment>Why a top or bottom margin is refused; %1 is the paper&apos;s height with its unit (&quot;152.4 mm&quot;)</extracomment>
        <translation>Los márgenes superior e inferior juntos deben ser menores que la altura del papel, %1.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Left and right margins together must be less than the paper&apos;s width, %1.</source>
        <extracomment>Why a left or right margin is refused; %1 is the paper&apos;s width with its unit (&quot;101.6 mm&quot;)</extracomment>
        <translation>Los márgenes izquierdo y derecho juntos deben ser menores que el ancho del papel, %1.</translation>
    </message>
</context>
<context>
    <name>Printer</name>
    <message>
        <location filename="../src/printing/printer.cpp" line="+296"/>
        <source>Save to File</source>
        <extracomment>Printer name when saving to file</extracomment>
        <translation>Guardar en archivo</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Open in Preview</source>
        <extracomment>Printer name when previewing</extracomment>
        <translation>Abrir en la vista previa</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Cancel</source>
        <extracomment>Printer name when cancelling</extracomment>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>PrinterMonitor</name>
    <message>
        <location filename="../src/health/printermonitor.cpp" line="+245"/>
        <location line="+366"/>
        <location line="+43"/>
        <source>The printing system of this computer does not answer. Start it (CUPS) and try again.</source>
        <translation>El sistema de impresión de este equipo no responde. Inícielo (CUPS) y vuelva a intentarlo.</translation>
    </message>
    <message>
        <location line="-36"/>
        <source>There is no printer &quot;%1&quot; on this computer.</source>
        <extracomment>%1 is the name of a printer queue.</extracomment>
        <translation>No hay ninguna impresora «%1» en este equipo.</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>This user may not restart printers. Add your user to the lpadmin group (sudo usermod -aG lpadmin $USER), log out and in again.</source>
        <extracomment>Shown when the relay may not restart a stopped printer. The command is typed as is.</extracomment>
        <translation>Este usuario no puede reanudar impresoras. Añada su usuario al grupo lpadmin (sudo usermod -aG lpadmin $USER), cierre la sesión y vuelva a iniciarla.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>The printer &quot;%1&quot; could not be restarted: %2</source>
        <extracomment>%1 is the name of a printer queue, %2 the printing system&apos;s own explanation.</extracomment>
        <translation>No se pudo reanudar la impresora «%1»: %2</translation>
    </message>
</context>
<context>
    <name>PrinterStatus</name>
    <message>
        <location filename="../src/health/printerstatus.cpp" line="+84"/>
        <source>The printing system of this computer does not answer.</source>
        <extracomment>The print system (CUPS) of this computer is not running or does not answer.</extracomment>
        <translation>El sistema de impresión de este equipo no responde.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The printer is not set up on this computer.</source>
        <extracomment>The printer chosen for these prints was removed from this computer.</extracomment>
        <translation>La impresora no está configurada en este equipo.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>The printer reports a problem.</source>
        <extracomment>The printer reported a problem the relay has no words of its own for.</extracomment>
        <translation>La impresora informa de un problema.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>The printer was paused by the operator.</source>
        <extracomment>Someone at the computer paused the printer&apos;s queue.</extracomment>
        <translation>El operador ha pausado la impresora.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The printer is not accepting prints.</source>
        <extracomment>The printer&apos;s queue was set to reject new prints.</extracomment>
        <translation>La impresora no acepta impresiones.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>The printer is not connected.</source>
        <extracomment>The printer is switched off, unplugged or does not answer.</extracomment>
        <translation>La impresora no está conectada.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The printer&apos;s cover is open.</source>
        <translation>La tapa de la impresora está abierta.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The paper is jammed in the printer.</source>
        <translation>Hay un atasco de papel en la impresora.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The printer is out of paper.</source>
        <translation>La impresora se ha quedado sin papel.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The printer is out of ribbon or ink.</source>
        <extracomment>Dye-sublimation printers use a ribbon, others ink or toner.</extracomment>
        <translation>La impresora se ha quedado sin cinta o tinta.</translation>
    </message>
</context>
<context>
    <name>PrinterWatch</name>
    <message>
        <location filename="../src/app/printerwatch.cpp" line="+35"/>
        <source>The printer has stopped.</source>
        <extracomment>Told when a print is refused because the printer is stopped for no stated reason (the app hears it in English)</extracomment>
        <translation>La impresora se ha detenido.</translation>
    </message>
</context>
<context>
    <name>RecentPrintsView</name>
    <message numerus="yes">
        <location filename="../src/ui/recentprintsview.cpp" line="+49"/>
        <source>%n prints</source>
        <extracomment>A number of prints in the event&apos;s totals</extracomment>
        <translation>
            <numerusform>%n impresión</numerusform>
            <numerusform>%n impresiones</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+6"/>
        <source>%n sheets</source>
        <extracomment>A number of sheets of paper in the event&apos;s totals</extracomment>
        <translation>
            <numerusform>%n hoja</numerusform>
            <numerusform>%n hojas</numerusform>
        </translation>
    </message>
    <message>
        <location line="+14"/>
        <location line="+13"/>
        <source>Recent prints</source>
        <extracomment>Main window: heading of the list of the prints of the event
----------
Accessible name of the list of recent prints</extracomment>
        <translation>Impresiones recientes</translation>
    </message>
    <message>
        <location line="-6"/>
        <source>Totals of the event</source>
        <extracomment>Accessible name of the line with the totals of the event</extracomment>
        <translation>Totales del evento</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>Print a&amp;gain…</source>
        <extracomment>Recent prints: prints the selected photo again</extracomment>
        <translation>R&amp;eimprimir…</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Print the selected photo again</source>
        <translation>Volver a imprimir la foto seleccionada</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Cancel prin&amp;t</source>
        <extracomment>Recent prints: cancels the selected print while it waits or prints</extracomment>
        <translation>Cance&amp;lar impresión</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Cancel the selected print</source>
        <translation>Cancelar la impresión seleccionada</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Open p&amp;hoto</source>
        <extracomment>Recent prints: opens the selected photo in the desktop&apos;s image viewer</extracomment>
        <translation>Abrir fo&amp;to</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Open the selected photo</source>
        <translation>Abrir la foto seleccionada</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Pre&amp;view</source>
        <extracomment>Recent prints: opens the page the selected print makes with today&apos;s setup in the desktop&apos;s PDF viewer</extracomment>
        <translation>&amp;Vista previa</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Preview the page of the selected print</source>
        <translation>Vista previa de la página de la impresión seleccionada</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Ne&amp;w event</source>
        <extracomment>Recent prints: the totals count from now on; the history stays</extracomment>
        <translation>N&amp;uevo evento</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Start a new event</source>
        <translation>Empezar un evento nuevo</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>E&amp;xport CSV…</source>
        <extracomment>Recent prints: writes the history into a CSV file (for billing)</extracomment>
        <translation>E&amp;xportar CSV…</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Export the history as CSV</source>
        <translation>Exportar el historial como CSV</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Clear histor&amp;y…</source>
        <extracomment>Recent prints: removes the history and the kept photos</extracomment>
        <translation>&amp;Borrar historial…</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Clear the history</source>
        <translation>Borrar el historial</translation>
    </message>
    <message>
        <location line="+10"/>
        <source> MB</source>
        <extracomment>Unit after the size of the photos kept</extracomment>
        <translation> MB</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Most space for kept photos</source>
        <extracomment>Accessible name of the most space the kept photos take</extracomment>
        <translation>Espacio máximo para las fotos conservadas</translation>
    </message>
    <message numerus="yes">
        <location line="+5"/>
        <source> days</source>
        <extracomment>Unit after the number of days photos are kept (a leading space separates it from the number)</extracomment>
        <translation>
            <numerusform> día</numerusform>
            <numerusform> días</numerusform>
        </translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Days photos are kept</source>
        <extracomment>Accessible name of the days photos are kept</extracomment>
        <translation>Días que se conservan las fotos</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Keep guests&apos; photos for printing again: at m&amp;ost</source>
        <extracomment>Label before the size and days limits of the kept photos</extracomment>
        <translation>Conservar las fotos de los invitados para reimprimir: c&amp;omo máximo</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>and</source>
        <extracomment>Between the size and the days limits of the kept photos</extracomment>
        <translation>y</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>No history is kept.</source>
        <translation>No se guarda ningún historial.</translation>
    </message>
    <message>
        <location line="+23"/>
        <location line="+28"/>
        <source>The history could not be read and was started anew; the old file was kept as %1.</source>
        <extracomment>Shown when the history&apos;s database could not be read; %1 where the damaged file was put</extracomment>
        <translation>No se pudo leer el historial y se ha empezado uno nuevo; el archivo antiguo se ha conservado como %1.</translation>
    </message>
    <message>
        <location line="-22"/>
        <source>The history cannot be saved on this computer (%1); this session&apos;s prints are listed until the relay ends.</source>
        <extracomment>Shown when the history cannot be written; %1 the reason</extracomment>
        <translation>El historial no se puede guardar en este equipo (%1); las impresiones de esta sesión se muestran hasta que se cierre el servidor.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The history cannot be saved now (%1). Printing goes on; the prints are kept and saved once it can be written again.</source>
        <translation>El historial no se puede guardar ahora (%1). Se sigue imprimiendo; las impresiones se conservan y se guardan en cuanto se pueda volver a escribir.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Photos cannot be saved for printing again now (%1). They are kept and saved once the folder can be written again.</source>
        <translation>Las fotos no se pueden guardar ahora para volver a imprimirlas (%1). Se conservan y se guardan en cuanto se pueda volver a escribir en la carpeta.</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>the start of the history</source>
        <translation>el inicio del historial</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Since %1: %2 on %3</source>
        <extracomment>Totals of the event: %1 since when, %2 the prints (&quot;12 prints&quot;), %3 the sheets (&quot;8 sheets&quot;)</extracomment>
        <translation>Desde %1: %2 en %3</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1: %2, %3</source>
        <extracomment>Totals of one printer or kind: %1 its name, %2 the prints (&quot;12 prints&quot;), %3 the sheets</extracomment>
        <translation>%1: %2, %3</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Print Again</source>
        <extracomment>Title of the dialog that prints a photo of the history again</extracomment>
        <translation>Volver a imprimir</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Copies of this %1 to print again:</source>
        <extracomment>Label of the number of copies to print again; %1 the kind of print (&quot;Standard print&quot;)</extracomment>
        <translation>Número de copias para volver a imprimir (%1):</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Print</source>
        <extracomment>Button of the dialog that prints a photo again</extracomment>
        <translation>Imprimir</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>The photo could not be printed again: %1</source>
        <extracomment>Shown when printing a photo again failed; %1 why</extracomment>
        <translation>No se pudo volver a imprimir la foto: %1</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>The print could not be cancelled: %1</source>
        <extracomment>Shown when cancelling a print failed; %1 why</extracomment>
        <translation>No se pudo cancelar la impresión: %1</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>The page could not be previewed: %1</source>
        <extracomment>Shown when the page of a print could not be shown in a PDF viewer; %1 why</extracomment>
        <translation>No se pudo mostrar la vista previa de la página: %1</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>The photo could not be written to %1: %2</source>
        <extracomment>Shown when the photo could not be written for the viewer; %1 the file, %2 why</extracomment>
        <translation>No se pudo escribir la foto en %1: %2</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>No program on this computer opens photos. The photo is here: %1</source>
        <extracomment>Shown when no program on the computer opens the photo; %1 where the copy of it is</extracomment>
        <translation>Ningún programa de este equipo abre fotos. La foto está aquí: %1</translation>
    </message>
    <message>
        <location line="+33"/>
        <location line="+35"/>
        <source>Export the History</source>
        <extracomment>Title of the dialog that chooses where the history is exported
----------
Title of the alert when the history could not be exported</extracomment>
        <translation>Exportar el historial</translation>
    </message>
    <message>
        <location line="-32"/>
        <source>CSV files (*.csv)</source>
        <extracomment>File type in the export dialog</extracomment>
        <translation>Archivos CSV (*.csv)</translation>
    </message>
    <message numerus="yes">
        <location line="+23"/>
        <source>%n print(s) exported to %1.</source>
        <extracomment>Shown under the list once the history was exported; %n how many prints, %1 the file</extracomment>
        <translation>
            <numerusform>%n impresión exportada a %1.</numerusform>
            <numerusform>%n impresiones exportadas a %1.</numerusform>
        </translation>
    </message>
    <message>
        <location line="+11"/>
        <source>The history could not be exported to %1.</source>
        <extracomment>Alert when the history could not be exported; %1 the file</extracomment>
        <translation>No se ha podido exportar el historial a %1.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Clear the history?</source>
        <extracomment>Question before the history is cleared</extracomment>
        <translation>¿Borrar el historial?</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The list of prints and the guests&apos; photos kept for printing again are removed. Prints still waiting or printing stay until they are done.</source>
        <extracomment>What clearing the history does</extracomment>
        <translation>Se eliminarán la lista de impresiones y las fotos de los invitados conservadas para reimprimir. Las impresiones que aún esperan o se están imprimiendo se mantienen hasta que terminen.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;Clear History</source>
        <extracomment>Button that clears the history</extracomment>
        <translation>&amp;Borrar historial</translation>
    </message>
</context>
<context>
    <name>RelayCoordinator</name>
    <message>
        <location filename="../src/app/relaycoordinator.cpp" line="+391"/>
        <source>Enter a name that apps can show.</source>
        <extracomment>Shown under the server name while it is empty: apps would find no name to show</extracomment>
        <translation>Introduzca un nombre que las apps puedan mostrar.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The name is too long for the network: at most %1 bytes, this one has %2 (accented letters and symbols take two to four bytes each).</source>
        <extracomment>Shown under the server name while it is too long; %1 the most bytes, %2 the bytes of the name. Letters outside English take two to four bytes each.</extracomment>
        <translation>El nombre es demasiado largo para la red: como máximo %1 bytes, este tiene %2 (las letras con tilde y los símbolos ocupan de dos a cuatro bytes cada uno).</translation>
    </message>
</context>
<context>
    <name>RequestRefusal</name>
    <message>
        <location filename="../src/core/requestrefusal.cpp" line="+23"/>
        <source>The request is not a complete form.</source>
        <extracomment>Why a print request was refused: the HTTP body is not a multipart form</extracomment>
        <translation>La solicitud no es un formulario completo.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The request is not a JSON object.</source>
        <extracomment>Why a print request was refused: the USB message is not a JSON object</extracomment>
        <translation>La solicitud no es un objeto JSON.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The field &quot;%1&quot; is missing.</source>
        <extracomment>Why a print request was refused; %1 is the name of the missing field, e.g. image</extracomment>
        <translation>Falta el campo «%1».</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The field &quot;%1&quot; does not hold text.</source>
        <extracomment>Why a print request was refused; %1 is the name of the field</extracomment>
        <translation>El campo «%1» no contiene texto.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The image (&quot;%1&quot;) is not base64 text.</source>
        <extracomment>Why a print request was refused; %1 is the name of the image field</extracomment>
        <translation>La imagen («%1») no es texto en base64.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The image (&quot;%1&quot;) is not a picture the relay can read.</source>
        <extracomment>Why a print request was refused; %1 is the name of the image field</extracomment>
        <translation>La imagen («%1») no es una imagen que el servidor pueda leer.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The print type &quot;%1&quot; is none of standard, strip and strip_landscape.</source>
        <extracomment>Why a print request was refused; %1 is the print type the app sent</extracomment>
        <translation>El tipo de impresión «%1» no es ninguno de standard, strip y strip_landscape.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The number of copies (&quot;%1&quot;) is not a whole number of 0 or more.</source>
        <extracomment>Why a print request was refused; %1 is the name of the field with the number of copies</extracomment>
        <translation>El número de copias («%1») no es un número entero igual o mayor que 0.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The upload is larger than the limit.</source>
        <extracomment>Why a print request was refused: the upload is over the size limit</extracomment>
        <translation>El envío supera el límite de tamaño.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The upload arrived slower than the minimum rate.</source>
        <extracomment>Why a print request was refused: its upload arrived too slowly and the connection was closed</extracomment>
        <translation>El envío llegó más despacio que la velocidad mínima.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>A connection without a request was closed at the connection limit.</source>
        <extracomment>Why a connection was closed before it sent a request: the relay, or the client, had as many connections open as allowed</extracomment>
        <translation>Se cerró una conexión sin solicitud al alcanzar el límite de conexiones.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The client&apos;s uploads held all the memory one client may use.</source>
        <extracomment>Why a print request was refused: the client&apos;s other uploads held all the memory one client may use</extracomment>
        <translation>Los envíos del cliente ocupaban toda la memoria que puede usar un cliente.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The upload used a transfer coding other than chunked.</source>
        <extracomment>Why a print request was refused: its body was compressed or encoded in a way the relay does not read</extracomment>
        <translation>El envío usaba una codificación de transferencia distinta de «chunked».</translation>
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
        <translation>Framelight Print Relay ya se está ejecutando en este escritorio (proceso %1).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The print relay is already running on this desktop.</source>
        <extracomment>Said when a second relay is started.</extracomment>
        <translation>Framelight Print Relay ya se está ejecutando en este escritorio.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Only one relay can print for this desktop. Use the window of the relay that is running; this one closes without serving any capture app.</source>
        <extracomment>Below &quot;The print relay is already running…&quot; in the alert of a second relay.</extracomment>
        <translation>Solo una instancia puede imprimir para este escritorio. Use la ventana de la que ya se está ejecutando; esta se cierra sin atender a ninguna app de captura.</translation>
    </message>
</context>
<context>
    <name>USBChannel</name>
    <message>
        <location filename="../src/usb/channel/usbchannelerror.cpp" line="+19"/>
        <source>Could not connect to port %1 on USB device %2: %3</source>
        <extracomment>Description of a failed USB connection to the capture app; %1 is the port, %2 the device number, %3 the reason</extracomment>
        <translation>No se pudo conectar al puerto %1 del dispositivo USB %2: %3</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>The channel was closed before it connected.</source>
        <extracomment>Description of a USB connection attempt that was given up before it completed</extracomment>
        <translation>El canal se cerró antes de conectarse.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>The device sent a frame of protocol version %1; only version 1 is understood.</source>
        <extracomment>Description of the end of a USB channel whose device sent a frame of an unknown protocol version</extracomment>
        <translation>El dispositivo envió una trama de la versión %1 del protocolo; solo se admite la versión 1.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>The device announced a frame payload of %1 bytes, more than the limit of %2 bytes.</source>
        <extracomment>Description of the end of a USB channel whose device announced a frame too large to accept</extracomment>
        <translation>El dispositivo anunció una carga útil de trama de %1 bytes, más que el límite de %2 bytes.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>The connection to the device was lost: %1</source>
        <extracomment>Description of a USB channel that failed while reading or writing; %1 is the system&apos;s reason</extracomment>
        <translation>Se perdió la conexión con el dispositivo: %1</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>The connection to the device ended in the middle of a frame.</source>
        <extracomment>Description of a USB channel that ended while a frame was only partly received</extracomment>
        <translation>La conexión con el dispositivo terminó a mitad de una trama.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The device did not send the rest of a frame within %1 seconds.</source>
        <extracomment>Description of a USB channel ended because a frame&apos;s payload did not arrive in time; %1 is seconds</extracomment>
        <translation>El dispositivo no envió el resto de una trama en %1 segundos.</translation>
    </message>
    <message>
        <location filename="../src/usb/channel/usbhub.cpp" line="+229"/>
        <source>the device refused the connection</source>
        <extracomment>Reason a USB connection failed: the capture app does not accept connections</extracomment>
        <translation>el dispositivo rechazó la conexión</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>the device is not attached</source>
        <extracomment>Reason a USB connection failed: usbmuxd does not know the device</extracomment>
        <translation>el dispositivo no está conectado</translation>
    </message>
</context>
<context>
    <name>USBPrintServer</name>
    <message>
        <location filename="../src/usb/protocol/usbprintserver.cpp" line="+304"/>
        <source>USB Print Server</source>
        <extracomment>Name of the USB print server component</extracomment>
        <translation>Servidor de impresión USB</translation>
    </message>
</context>
<context>
    <name>UserPrefs</name>
    <message>
        <location filename="../src/printing/userprefs.cpp" line="+373"/>
        <source>The settings cannot be saved to &quot;%1&quot;: changes made now last only until the relay quits. Make that file and its folder writable for this user (and check that the disk has room), then change any setting: everything changed meanwhile is saved with it.</source>
        <extracomment>Shown (and logged) when the preferences file cannot be written; %1 is its path.</extracomment>
        <translation>No se puede guardar la configuración en «%1»: los cambios que haga ahora solo durarán hasta que se cierre el servidor. Dé permiso de escritura a ese archivo y a su carpeta para este usuario (y compruebe que queda espacio en el disco) y después cambie cualquier opción: todo lo cambiado mientras tanto se guardará con ella.</translation>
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
        <translation>FRAMELIGHT PRINT RELAY — NOMBRE DEL SERVIDOR</translation>
    </message>
    <message>
        <location line="+48"/>
        <source>Starting…</source>
        <extracomment>Status line of the main window while the print service starts</extracomment>
        <translation>Iniciando…</translation>
    </message>
    <message>
        <location line="+14"/>
        <location filename="../src/ui/viewcontroller.cpp" line="+1051"/>
        <source>Rename…</source>
        <extracomment>Button of the main window that renames the server
----------
Button in the alert of a failed publication: choose another server name</extracomment>
        <translation>Renombrar…</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Printers</source>
        <extracomment>Group of the main window with the two printers</extracomment>
        <translation>Impresoras</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Standard prints</source>
        <extracomment>Main window: heading of the standard printer&apos;s row</extracomment>
        <translation>Estándar</translation>
    </message>
    <message>
        <location line="+20"/>
        <location line="+43"/>
        <source>Configure…</source>
        <extracomment>Main window: button that configures the printer of standard prints
----------
Main window: button that configures the printer of strips</extracomment>
        <translation>Configurar…</translation>
    </message>
    <message>
        <location line="-13"/>
        <source>Strips</source>
        <extracomment>Main window: heading of the strip printer&apos;s row</extracomment>
        <translation>Tiras</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Where capture apps reach the relay</source>
        <extracomment>Group of the main window that tells where capture apps reach the relay</extracomment>
        <translation>Cómo llegan las apps de captura al servidor</translation>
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
        <translation>Las apps de la misma red encuentran el servidor por su nombre.</translation>
    </message>
    <message>
        <location line="+25"/>
        <location filename="../src/ui/viewcontroller.cpp" line="-475"/>
        <source>Last photo</source>
        <extracomment>Main window: heading of the preview of the last photo</extracomment>
        <translation>Última foto</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>No photo printed yet</source>
        <extracomment>Main window: shown where the last photo goes before any was printed</extracomment>
        <translation>Aún no se ha impreso ninguna foto</translation>
    </message>
    <message>
        <location filename="../src/app/relaycoordinator.cpp" line="-216"/>
        <source>An error occurred publishing the print service on the network.</source>
        <extracomment>Error prefix used for errors generated by the bonjour service.</extracomment>
        <translation>Se ha producido un error al publicar el servicio de impresión en la red.</translation>
    </message>
    <message>
        <location filename="../src/ui/viewcontroller.cpp" line="-475"/>
        <source>margins %1/%2/%3/%4 %5</source>
        <extracomment>Summary of a print setup in the main window: the four margins (top, bottom, left, right) and, %5, the symbol of their unit (mm or in)</extracomment>
        <translation>márgenes %1/%2/%3/%4 %5</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>in</source>
        <translation>pulg.</translation>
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
        <translation>orientación invertida</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Standard print</source>
        <extracomment>Kind of the last print in the main window</extracomment>
        <translation>Impresión estándar</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Photo strip</source>
        <extracomment>Kind of the last print in the main window</extracomment>
        <translation>Tira de fotos</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Landscape strip</source>
        <extracomment>Kind of the last print in the main window</extracomment>
        <translation>Tira horizontal</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Ready: capture apps can send photos.</source>
        <extracomment>Status line of the main window when the print service runs and is published</extracomment>
        <translation>Listo: las apps de captura pueden enviar fotos.</translation>
    </message>
    <message>
        <location line="+98"/>
        <source>Stop the print server?</source>
        <extracomment>Question before the window closes while the print server is in use</extracomment>
        <translation>¿Detener el servidor de impresión?</translation>
    </message>
    <message numerus="yes">
        <location line="+4"/>
        <source>%n print(s) are under way; they are finished first.</source>
        <extracomment>Why closing the window matters: prints still being received or printed</extracomment>
        <translation>
            <numerusform>Hay %n impresión en curso; se terminará antes.</numerusform>
            <numerusform>Hay %n impresiones en curso; se terminarán antes.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+4"/>
        <source>%n device(s) connected over USB will lose the print server.</source>
        <extracomment>Why closing the window matters: iPads connected over USB</extracomment>
        <translation>
            <numerusform>%n dispositivo conectado por USB perderá el servidor de impresión.</numerusform>
            <numerusform>%n dispositivos conectados por USB perderán el servidor de impresión.</numerusform>
        </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Apps on the network cannot print until it runs again.</source>
        <extracomment>After the counts: what closing does to apps on the network</extracomment>
        <translation>Las apps de la red no podrán imprimir hasta que vuelva a funcionar.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;Stop the Server</source>
        <extracomment>Button of the question before closing: stops the print server and closes the window</extracomment>
        <translation>&amp;Detener el servidor</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>About %1</source>
        <extracomment>The About box: %1 the version, %2 the folder of the operator&apos;s guide, the README and the licence</extracomment>
        <translation>Acerca de %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Version %1

Prints the photos that photo-booth capture apps send over Wi-Fi and USB.

Licence: no licence has been chosen yet; all rights are reserved (see the copyright file).
The operator&apos;s guide, the licence and the README: %2</source>
        <translation>Versión %1

Imprime las fotos que envían las apps de captura de fotomatón por Wi-Fi y USB.

Licencia: todavía no se ha elegido ninguna licencia; todos los derechos reservados (consulte el archivo copyright).
Guía del operador, licencia y README: %2</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>The operator&apos;s guide</source>
        <extracomment>What Help opens, in the alert shown when no program opens it</extracomment>
        <translation>La guía del operador</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The operator&apos;s guide is not installed.</source>
        <extracomment>Alert of Help when the operator&apos;s guide is not on this computer</extracomment>
        <translation>La guía del operador no está instalada.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>It was looked for at %1. The manual page, &quot;man framelight-relay&quot;, has the same guide.</source>
        <extracomment>Where Help looked for the operator&apos;s guide; %1 the file. man framelight-relay has the same guide.</extracomment>
        <translation>Se ha buscado en %1. La página de manual «man framelight-relay» contiene la misma guía.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>%1 could not be opened.</source>
        <extracomment>Alert when no program on the computer opens a file; %1 what it is (&quot;The operator&apos;s guide&quot;)</extracomment>
        <translation>No se ha podido abrir %1.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>No program on this computer opens this kind of file. Open it with another program or copy it to another computer; it is here:
%1</source>
        <extracomment>Under the alert when no program opens a file: %1 the file&apos;s full path</extracomment>
        <translation>Ningún programa de este equipo abre este tipo de archivo. Ábralo con otro programa o cópielo a otro equipo; está aquí:
%1</translation>
    </message>
    <message>
        <location line="+45"/>
        <source>Standar&amp;d prints:</source>
        <extracomment>First-run line: label of the printer and paper chosen for standard prints; D is its access key</extracomment>
        <translation>Impresiones es&amp;tándar:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Photo printer and paper for standard prints</source>
        <extracomment>Accessible name of the first-run choice of printer and paper for standard prints</extracomment>
        <translation>Impresora fotográfica y papel para las impresiones estándar</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Strips:</source>
        <extracomment>First-run line: label of the printer and paper chosen for strips</extracomment>
        <translation>Tiras:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Photo printer and paper for strips</source>
        <extracomment>Accessible name of the first-run choice of printer and paper for strips</extracomment>
        <translation>Impresora fotográfica y papel para las tiras</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>&amp;Use These Printers</source>
        <extracomment>First-run line: the printers and papers chosen become those of standard prints and strips; U is its access key</extracomment>
        <translation>Usar estas i&amp;mpresoras</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Loo&amp;k Again</source>
        <extracomment>First-run line: asks the computer for its photo printers again (after one is plugged in); K is its access key</extracomment>
        <translation>Buscar de nue&amp;vo</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>No printer has been chosen for standard prints or strips yet: they go to this computer&apos;s default printer.</source>
        <translation>Todavía no se ha elegido ninguna impresora para las impresiones estándar ni para las tiras: se envían a la impresora predeterminada de este equipo.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>No printer has been chosen for standard prints yet: they go to this computer&apos;s default printer.</source>
        <extracomment>First-run line above the printers, while standard prints have no printer chosen</extracomment>
        <translation>Todavía no se ha elegido ninguna impresora para las impresiones estándar: se envían a la impresora predeterminada de este equipo.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>No printer has been chosen for strips yet: they go to this computer&apos;s default printer.</source>
        <translation>Todavía no se ha elegido ninguna impresora para las tiras: se envían a la impresora predeterminada de este equipo.</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Looking for photo printers…</source>
        <extracomment>First-run line while the computer is asked for its photo printers</extracomment>
        <translation>Buscando impresoras fotográficas…</translation>
    </message>
    <message>
        <location line="+78"/>
        <source>Choose a photo printer and its paper for each kind of print, or any printer with Configure….</source>
        <extracomment>First-run line when photo printers were found; Configure… is the button beside each printer</extracomment>
        <translation>Elija una impresora fotográfica y su papel para cada tipo de impresión, o cualquier impresora con «Configurar…».</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>No photo printer was found. Connect one, add it in the computer&apos;s printer settings and look again, or choose any printer with Configure….</source>
        <translation>No se ha encontrado ninguna impresora fotográfica. Conecte una, añádala en la configuración de impresoras del equipo y busque de nuevo, o elija cualquier impresora con «Configurar…».</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>&amp;Rename…</source>
        <extracomment>Main window button that renames the server; R is its access key</extracomment>
        <translation>&amp;Renombrar…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Rename the server</source>
        <extracomment>Accessible name of the rename button</extracomment>
        <translation>Renombrar el servidor</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Changes the name capture apps see</source>
        <extracomment>Accessible description of the rename button</extracomment>
        <translation>Cambia el nombre que ven las apps de captura</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;Configure…</source>
        <extracomment>Main window button that configures the printer of standard prints; C is its access key</extracomment>
        <translation>&amp;Configurar…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Configure the standard printer</source>
        <extracomment>Accessible name of the button that configures the printer of standard prints</extracomment>
        <translation>Configurar la impresora estándar</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Chooses the printer, paper and margins in the print dialog</source>
        <extracomment>Accessible description of the configure buttons</extracomment>
        <translation>Elige la impresora, el papel y los márgenes en el diálogo de impresión</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Con&amp;figure…</source>
        <extracomment>Main window button that configures the printer of strips; F is its access key</extracomment>
        <translation>Con&amp;figurar…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Configure the strip printer</source>
        <extracomment>Accessible name of the button that configures the printer of strips</extracomment>
        <translation>Configurar la impresora de tiras</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Print server status light</source>
        <extracomment>Accessible name of the coloured light beside the service&apos;s status</extracomment>
        <translation>Indicador de estado del servidor de impresión</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>&amp;Menu</source>
        <extracomment>The main window&apos;s menu button</extracomment>
        <translation>&amp;Menú</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Menu</source>
        <translation>Menú</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>&amp;Help</source>
        <extracomment>Menu entry that opens the operator&apos;s guide</extracomment>
        <translation>A&amp;yuda</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;About Framelight Print Relay</source>
        <extracomment>Menu entry with the version and licence</extracomment>
        <translation>&amp;Acerca de Framelight Print Relay</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;Quit</source>
        <extracomment>Menu entry that stops the print server and closes the window</extracomment>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <location line="+57"/>
        <source>Settings not saved</source>
        <translation>Configuración no guardada</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Refused</source>
        <extracomment>Main window: heading of the line about refused print requests</extracomment>
        <translation>Rechazadas</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Refused print requests</source>
        <extracomment>Accessible name of the line about refused print requests</extracomment>
        <translation>Solicitudes de impresión rechazadas</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Resume printing</source>
        <extracomment>Button shown beside a stopped printer; re-enables its print queue</extracomment>
        <translation>Reanudar la impresión</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Lets the %1 print again</source>
        <extracomment>Accessible description of the resume button; %1 is &quot;Standard printer&quot; or &quot;Strip printer&quot;</extracomment>
        <translation>Permite volver a imprimir (%1)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Paper loaded…</source>
        <extracomment>Button beside a printer&apos;s state: the operator says how much paper and ribbon was loaded</extracomment>
        <translation>Papel cargado…</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Sets how many prints the paper and ribbon loaded in this printer make (%1)</source>
        <extracomment>Accessible description of the paper button; %1 is &quot;Standard printer&quot; or &quot;Strip printer&quot;</extracomment>
        <translation>Indica cuántas impresiones permiten el papel y la cinta cargados en esta impresora (%1)</translation>
    </message>
    <message>
        <location line="+17"/>
        <location line="+491"/>
        <source>Standard printer</source>
        <extracomment>The printer of standard prints, in the accessible names and descriptions of its controls</extracomment>
        <translation>Impresora estándar</translation>
    </message>
    <message>
        <location line="-489"/>
        <source>Standard printer status</source>
        <extracomment>Accessible name of the line telling the state of the printer of standard prints</extracomment>
        <translation>Estado de la impresora estándar</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>R&amp;esume printing</source>
        <extracomment>The resume button of the standard printer; E is its access key</extracomment>
        <translation>Reanudar la &amp;impresión</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;Paper loaded…</source>
        <extracomment>The paper button of the standard printer; P is its access key</extracomment>
        <translation>&amp;Papel cargado…</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+485"/>
        <source>Strip printer</source>
        <extracomment>The printer of strips, in the accessible names and descriptions of its controls</extracomment>
        <translation>Impresora de tiras</translation>
    </message>
    <message>
        <location line="-483"/>
        <source>Strip printer status</source>
        <extracomment>Accessible name of the line telling the state of the printer of strips</extracomment>
        <translation>Estado de la impresora de tiras</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Resume pr&amp;inting</source>
        <extracomment>The resume button of the strip printer; I is its access key</extracomment>
        <translation>Rea&amp;nudar la impresión</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Paper &amp;loaded…</source>
        <extracomment>The paper button of the strip printer; L is its access key</extracomment>
        <translation>Papel car&amp;gado…</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Resume &amp;automatically every 30 s after a printer error</source>
        <extracomment>Check box under the printers: a printer stopped by its own error (no paper...) is restarted every 30 s</extracomment>
        <translation>Reanudar &amp;automáticamente cada 30 s tras un error de la impresora</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Accept prints while a printer is &amp;stopped</source>
        <extracomment>Check box under the printers: prints are taken while their printer is stopped, and wait for it</extracomment>
        <translation>Aceptar impresiones mientras una impresora está &amp;detenida</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>When off, apps are told why a print cannot be made now; when on, their prints wait and come out once the printer is back</source>
        <extracomment>Accessible description of the check box that accepts prints for a stopped printer</extracomment>
        <translation>Desactivado: se indica a las apps por qué no se puede imprimir ahora; activado: sus impresiones esperan y salen cuando la impresora vuelve a estar disponible</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Apps asking for more copies of one photo are told so and nothing is printed</source>
        <extracomment>Accessible description of the most copies setting</extracomment>
        <translation>A las apps que pidan más copias de una foto se les informa y no se imprime nada</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Most copies per pri&amp;nt:</source>
        <extracomment>Label of the setting that limits the copies one request may ask for</extracomment>
        <translation>Máximo de copias por &amp;solicitud:</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>The print history is not being saved</source>
        <translation>El historial de impresiones no se está guardando</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Photos are not being kept for printing again</source>
        <translation>Las fotos no se están conservando para volver a imprimirlas</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1. Printing goes on; what is missed is saved once it can be written again.</source>
        <extracomment>Text of the notification when the history cannot be written; %1 the reason</extracomment>
        <translation>%1. Se sigue imprimiendo; lo que falte se guardará en cuanto se pueda volver a escribir.</translation>
    </message>
    <message>
        <location line="+96"/>
        <source>%1: %2</source>
        <extracomment>One printer of a group of printers (a CUPS class) in the main window: %1 its name, %2 its state</extracomment>
        <translation>%1: %2</translation>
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
            <numerusform>quedan %1 de %n impresión</numerusform>
            <numerusform>quedan %1 de %n impresiones</numerusform>
        </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>running low</source>
        <extracomment>Added to a printer&apos;s state when its paper or ribbon is nearly used up</extracomment>
        <translation>a punto de agotarse</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Ready</source>
        <extracomment>State of a printer that is idle and takes prints</extracomment>
        <translation>Lista</translation>
    </message>
    <message numerus="yes">
        <location line="+3"/>
        <source>Printing (%n waiting)</source>
        <extracomment>State of a printer that is printing; %n is the number of prints waiting behind the current one</extracomment>
        <translation>
            <numerusform>Imprimiendo (%n en espera)</numerusform>
            <numerusform>Imprimiendo (%n en espera)</numerusform>
        </translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Stopped: %1</source>
        <extracomment>State of a stopped printer; %1 is the reason in a sentence (&quot;The printer is out of paper.&quot;)</extracomment>
        <translation>Detenida: %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The print queue no longer exists.</source>
        <extracomment>State of a printer whose print queue was removed from the computer</extracomment>
        <translation>La cola de impresión ya no existe.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The print system does not answer.</source>
        <extracomment>State of a printer when the computer&apos;s print system (CUPS) does not answer</extracomment>
        <translation>El sistema de impresión no responde.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Paper loaded in %1</source>
        <extracomment>Title of the dialog where the operator says how much paper was loaded; %1 is the printer&apos;s name</extracomment>
        <translation>Papel cargado en %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>How many prints do the paper and ribbon just loaded make?
The relay counts them down as prints come out (0: do not count).</source>
        <extracomment>Label of the number asked when paper and ribbon are loaded</extracomment>
        <translation>¿Cuántas impresiones permiten el papel y la cinta que se acaban de cargar?
El servidor las descuenta a medida que salen las impresiones (0: no contar).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Start counting</source>
        <extracomment>Button of the paper dialog: start counting from the number entered</extracomment>
        <translation>Empezar a contar</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Printer &quot;%1&quot; is running low</source>
        <extracomment>Title of the desktop notification when a printer&apos;s paper or ribbon runs low; %1 the printer&apos;s name</extracomment>
        <translation>Impresora «%1»: consumibles a punto de agotarse</translation>
    </message>
    <message numerus="yes">
        <location line="+3"/>
        <source>%n prints left.</source>
        <extracomment>Text of the notification when paper or ribbon runs low</extracomment>
        <translation>
            <numerusform>Queda %n impresión.</numerusform>
            <numerusform>Quedan %n impresiones.</numerusform>
        </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Load new paper and ribbon soon.</source>
        <translation>Cargue pronto papel y cinta nuevos.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Printer &quot;%1&quot; stopped</source>
        <extracomment>Title of the desktop notification when a printer stops; %1 is the printer&apos;s name</extracomment>
        <translation>Impresora «%1» detenida</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Looking for printers…</source>
        <extracomment>Main window, where prints go, while the relay still reads the printers&apos; setups</extracomment>
        <translation>Buscando impresoras…</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>one strip per sheet</source>
        <extracomment>Summary of the strip setup in the main window: single-strip mode is on</extracomment>
        <translation>una tira por hoja</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Retry</source>
        <extracomment>Button title in fatal error popup that retries the operation</extracomment>
        <translation>Reintentar</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Quit</source>
        <extracomment>Button title in fatal error popup that quits the app</extracomment>
        <translation>Salir</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Close</source>
        <extracomment>Button title in fatal error popup that closes it and leaves the relay as it is</extracomment>
        <translation>Cerrar</translation>
    </message>
    <message>
        <location line="+54"/>
        <source>Server Name</source>
        <extracomment>Title of popup to enter new server name</extracomment>
        <translation>Nombre del servidor</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Enter a new name for the server</source>
        <extracomment>Message of popup to enter new server name</extracomment>
        <translation>Introduzca un nombre nuevo para el servidor</translation>
    </message>
    <message>
        <location line="+48"/>
        <source>&amp;Rename</source>
        <extracomment>Button of the rename dialog that renames the server</extracomment>
        <translation>&amp;Renombrar</translation>
    </message>
    <message>
        <location line="+55"/>
        <source>&amp;Use for These Prints</source>
        <extracomment>The print dialog&apos;s button: the chosen printer and settings become those of the kind of print</extracomment>
        <translation>&amp;Usar para estas impresiones</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Photo Booth</source>
        <extracomment>Title of the print dialog tab with the relay&apos;s own settings</extracomment>
        <translation>Fotomatón</translation>
    </message>
    <message>
        <location line="+116"/>
        <source>No network connection. Apps on this computer reach port %1.</source>
        <extracomment>Main window, where apps reach the relay, when the computer has no network address</extracomment>
        <translation>Sin conexión de red. Las apps de este equipo llegan al puerto %1.</translation>
    </message>
    <message numerus="yes">
        <location line="+13"/>
        <source>%n device(s) connected</source>
        <extracomment>Main window: how many iOS devices are connected by USB</extracomment>
        <translation>
            <numerusform>%n dispositivo conectado</numerusform>
            <numerusform>%n dispositivos conectados</numerusform>
        </translation>
    </message>
    <message>
        <location line="+19"/>
        <source>No request refused since the start</source>
        <extracomment>Main window: no print request has been refused since the relay started</extracomment>
        <translation>Ninguna solicitud rechazada desde el inicio</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>user %1</source>
        <extracomment>Main window, who sent the last refused request: %1 is the app&apos;s user id</extracomment>
        <translation>usuario %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>device %1</source>
        <extracomment>Main window, who sent the last refused request: %1 is the app&apos;s device id</extracomment>
        <translation>dispositivo %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>app %1</source>
        <extracomment>Main window, who sent the last refused request: %1 is the app&apos;s version</extracomment>
        <translation>app %1</translation>
    </message>
    <message numerus="yes">
        <location line="+3"/>
        <source>%n request(s) refused since the start</source>
        <extracomment>Main window: how many print requests were refused since the relay started</extracomment>
        <translation>
            <numerusform>%n solicitud rechazada desde el inicio</numerusform>
            <numerusform>%n solicitudes rechazadas desde el inicio</numerusform>
        </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Last at %1 over %2: %3</source>
        <extracomment>Main window, the last refused request: %1 its time, %2 Wi-Fi or USB, %3 why it was refused</extracomment>
        <translation>Última (%1, por %2): %3</translation>
    </message>
    <message>
        <location line="+42"/>
        <location line="+110"/>
        <source>%1 at %2 failed: %3</source>
        <extracomment>Main window caption of the last photo when printing failed: kind, time, error</extracomment>
        <translation>%1 (%2) ha fallado: %3</translation>
    </message>
    <message numerus="yes">
        <location line="-107"/>
        <source>%1, %n copies, at %2</source>
        <extracomment>Main window caption of the last photo: kind, number of copies, time</extracomment>
        <translation>
            <numerusform>%1, %n copia, %2</numerusform>
            <numerusform>%1, %n copias, %2</numerusform>
        </translation>
    </message>
    <message>
        <location line="+110"/>
        <source>%1 at %2 failed</source>
        <extracomment>Main window caption of the last photo when printing failed for no known reason: kind, time</extracomment>
        <translation>%1 (%2) ha fallado</translation>
    </message>
    <message numerus="yes">
        <location line="+5"/>
        <source>%1, %n copies, at %2: %3</source>
        <extracomment>Main window caption of the last photo: kind, number of copies, time, how far the print has come (&quot;Queued&quot;, &quot;Completed&quot;... as in the list of recent prints)</extracomment>
        <translation>
            <numerusform>%1, %n copia, %2: %3</numerusform>
            <numerusform>%1, %n copias, %2: %3</numerusform>
        </translation>
    </message>
</context>
</TS>
