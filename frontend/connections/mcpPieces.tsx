// The pieces the MCP server views share: the tile of a custom server, its
// status badge and what it will run or reach.
import { useTranslation } from 'react-i18next';
import { Icon } from '../shell/icons';
import { type McpServer } from './model';
import { maskedValue, mcpStatusChip, serverLaunch } from './mcpModel';

export function McpTile({ size = 34 }: { size?: number }) {
  return (
    <span className="conn-mcp-tile" style={{ width: size, height: size }} aria-hidden="true">
      <Icon name="code" size={Math.round(size / 2)} />
    </span>
  );
}

export function McpStatusBadge({ server }: { server: McpServer }) {
  const { t } = useTranslation();
  const chip = mcpStatusChip(server);
  return (
    <span className={`conn-chip conn-chip-${chip.tone}`}>
      {chip.mark}
      {t(chip.key)}
    </span>
  );
}

export function mcpStatusBadge(server: McpServer) {
  return <McpStatusBadge server={server} />;
}

// What a server will run or reach, as the user reads it before allowing it:
// the program and each argument on a line of its own, and the names of its
// environment values and headers with their values masked.
export function ServerLaunchLines({ config }: { config: Record<string, unknown> }) {
  const { t } = useTranslation();
  const launch = serverLaunch(config);
  return (
    <dl className="conn-launch" data-testid="mcp-launch">
      {launch.command !== null && (
        <>
          <dt>{t('mcp.review_command')}</dt>
          <dd>
            <code dir="ltr">{launch.command}</code>
          </dd>
          <dt>{t('mcp.review_args')}</dt>
          <dd>
            {launch.args.length === 0 ? (
              <span className="conn-faint">{t('mcp.review_no_args')}</span>
            ) : (
              <ol className="conn-launch-args">
                {launch.args.map((arg, index) => (
                  <li key={index}>
                    <code dir="ltr">{arg}</code>
                  </li>
                ))}
              </ol>
            )}
          </dd>
        </>
      )}
      {launch.url !== null && (
        <>
          <dt>URL</dt>
          <dd>
            <code dir="ltr">{launch.url}</code>
          </dd>
        </>
      )}
      {launch.envNames.length > 0 && (
        <>
          <dt>{t('mcp.review_env')}</dt>
          <dd>
            {launch.envNames.map((name) => (
              <div key={name}>
                <code dir="ltr">
                  {name}={maskedValue}
                </code>
              </div>
            ))}
          </dd>
        </>
      )}
      {launch.headerNames.length > 0 && (
        <>
          <dt>{t('mcp.review_headers')}</dt>
          <dd>
            {launch.headerNames.map((name) => (
              <div key={name}>
                <code dir="ltr">
                  {name}: {maskedValue}
                </code>
              </div>
            ))}
          </dd>
        </>
      )}
    </dl>
  );
}
