import { useTranslation } from 'react-i18next';
import { ExactText } from '../shell/text/ExactText';

// What a folder request would grant, in plain sight: the folder's path and
// whether the agent may write there.
export function FolderGrantFacts({ data }: { data: Record<string, unknown> }) {
  const { t } = useTranslation();
  const path = typeof data.path === 'string' ? data.path : '';
  return (
    <div className="folder-grant-facts" data-testid="folder-grant-facts">
      {path && (
        <div className="folder-grant-path">
          <span>{t('grant.folder_path')}</span>
          <ExactText text={path} />
        </div>
      )}
      <div className="folder-grant-access" data-access={data.writable === true ? 'write' : 'read'}>
        {data.writable === true ? t('grant.access_write') : t('grant.access_read')}
      </div>
    </div>
  );
}
