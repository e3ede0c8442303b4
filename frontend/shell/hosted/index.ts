// The hosted dashboard's sign-in, organisation choice and sign-out.
export {
  cloudOrgKey,
  hostedSignInProblemEvent,
  initHostedAuth,
  loadCloudOrg,
  loadHostedLoginClient,
  isHostedDashboard,
  isHostedSignedIn,
  signOutHosted,
  signInAgain,
  hostedSignInProblem,
  getCloudUser,
  isKeyPushAllowed,
  resetHostedState,
} from './hostedAuth';
export type {
  HostedEnvironment,
  HostedLoginClient,
  HostedLoginFactory,
  HostedLoginOptions,
  HostedSignInProblem,
} from './hostedAuth';
export { HostedSignInCard } from './HostedSignInCard';
